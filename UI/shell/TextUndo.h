#pragma once
// The toolkit's text fields keep no undo of their own here: the program keeps, for each text
// field, the texts it held before each change made while it had the focus, and Ctrl+Z (or
// Alt+Backspace) in a focused field puts the last of them back. The key never reaches a view
// or the frame's key table while a text field has the focus.

class wxTextEntry;

// Starts keeping the fields' earlier texts (every window of the program, dialogs included);
// the frame calls it once it exists, and TextUndoStop when it goes.
void TextUndoStart();
void TextUndoStop();

// Puts the field's text before its last change back; false when there is none to put back.
bool TextUndoLast(wxTextEntry* field);
