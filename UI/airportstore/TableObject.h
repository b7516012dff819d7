#pragma once
// Base of the store's table objects: the modified flag that the views set while an addition or
// change of the current row is unsaved. The table functions leave it alone.

class TableObject {
public:
    virtual ~TableObject() = default;

    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }

protected:
    bool modified = false;
};
