#pragma once
// How the flight views keep one another current without knowing one another: each one that
// others refresh implements a small target interface, and the document's view slots lead to
// them. The presenters call IFlightViewLinks; tests give them a recording one.
#include <string>
#include <vector>

class CTarvexDoc;

// The flight list: one flight's row is read again (its related events changed).
class IFlightRowTarget {
 public:
  virtual ~IFlightRowTarget() = default;
  virtual void RefreshFlightRow(const std::string& fid) = 0;
};

// The flight-event list: one event source's row is read again.
class ISourceRowTarget {
 public:
  virtual ~ISourceRowTarget() = default;
  virtual void RefreshSourceRow(const std::string& sid) = 0;
};

// The flight detail and the flight-event detail: everything is read again.
class IRefreshTarget {
 public:
  virtual ~IRefreshTarget() = default;
  virtual void RefreshContent() = 0;
};

class IFlightViewLinks {
 public:
  virtual ~IFlightViewLinks() = default;
  // Each does nothing when that view is not open.
  virtual void RefreshFlightRow(const std::string& fid) = 0;
  virtual void RefreshFlightDetail() = 0;
  virtual void RefreshSourceRow(const std::string& sid) = 0;
  virtual void RefreshEventDetail() = 0;

  void RefreshFlightRows(const std::vector<std::string>& fids) {
    for (const std::string& fid : fids) RefreshFlightRow(fid);
  }
};

// The links through the documents' view slots (the flight list, the flight detail, the
// flight-event list and the flight-event detail). The airport store is one for the program:
// a change made from one document's view reaches those views in every open document. A view
// made without a document (doc null) reaches none.
class DocFlightViewLinks : public IFlightViewLinks {
 public:
  explicit DocFlightViewLinks(CTarvexDoc* doc) : m_doc(doc) {}
  void RefreshFlightRow(const std::string& fid) override;
  void RefreshFlightDetail() override;
  void RefreshSourceRow(const std::string& sid) override;
  void RefreshEventDetail() override;

 private:
  CTarvexDoc* m_doc;
};
