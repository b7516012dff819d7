#pragma once
// What the measurement document needs of the user interface: the main frame's services, the
// message boxes, and the views that show a document. The document is a plain core class; the
// shell implements these interfaces and installs them at start-up, the tests install
// recording fakes. Until something is installed, a silent default stands in (message boxes
// go to stderr and answer OK).
#include <functional>
#include <string>

class CTarvexDoc;

// Message-box styles and results, with the values the program has always used.
namespace mb {
constexpr int OK = 0x00;
constexpr int OKCANCEL = 0x01;
constexpr int YESNO = 0x04;
constexpr int ICONERROR = 0x10;
constexpr int ICONQUESTION = 0x20;
constexpr int ICONWARNING = 0x30;
constexpr int ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
}  // namespace mb

// What a change of the document touched. Each operation of the document announces one change
// (the bits of what it touched) to the owner of its views and to every view, once.
enum class DocChange : unsigned {
  None = 0,
  Data = 1u << 0,        // a read taken: everything below follows from new data
  Events = 1u << 1,      // the event list (its figures follow)
  Settings = 1u << 2,    // a setting the figures are computed with
  Figures = 1u << 3,     // the figures derived from the events (day figures, DB31/470)
  Background = 1u << 4,  // the background levels (computed on their worker)
  Leq = 1u << 5,         // the equivalent-level statistics
};
constexpr DocChange operator|(DocChange a, DocChange b) { return DocChange(unsigned(a) | unsigned(b)); }
// Whether what holds any bit of these.
constexpr bool Touches(DocChange what, DocChange these) { return (unsigned(what) & unsigned(these)) != 0; }

// Any view that shows a document. The shell's views attach themselves with
// CTarvexDoc::AddView and leave with CTarvexDoc::RemoveView.
class IDocView {
 public:
  virtual ~IDocView() = default;
  // The document changed (what: the bits it touched): the view shows the document as it is now,
  // redrawing only what shows something that changed.
  virtual void OnDocumentChange(DocChange what) = 0;
  // Destroy the frame window that holds the view (the view's destructor then clears its
  // pointer in the document). Views without a frame of their own do nothing.
  virtual void DestroyFrame() = 0;
};

// The kinds of view of which a document shows at most one (the owner of the views keeps them).
enum class ViewSlot {
  Events, Leq, Db31470, Base, Airport, MonitorPoint, FightEvents, FlightInfo, FlightDetail,
  FlightEventDetail, Report, Count
};

// The owner of a document's views, on the user interface's side: it hears each change of every
// document, closes the views that show what went before the views follow, and opens those
// the change calls for after. It keeps which views show a document; the document opens and
// closes no view itself and knows only its subscribers.
class IDocViewOwner {
 public:
  virtual ~IDocViewOwner() = default;
  virtual void BeforeViewsFollow(CTarvexDoc& doc, DocChange what) = 0;
  virtual void AfterViewsFollowed(CTarvexDoc& doc, DocChange what) = 0;
  // The view of doc in slot, null when none is open (this default keeps none).
  virtual IDocView* SlotView(const CTarvexDoc& doc, ViewSlot slot) const {
    (void)doc;
    (void)slot;
    return nullptr;
  }
  // view left doc (it is going, or shows another document from now on): it is no longer kept
  // as one of doc's views. This default keeps none.
  virtual void ViewLeft(const CTarvexDoc& doc, IDocView* view) {
    (void)doc;
    (void)view;
  }
  // doc is being destroyed (the last it says of itself): whatever the owner keeps for it goes,
  // so that a document made later at the same address starts with nothing of it. This default
  // keeps nothing.
  virtual void DocumentDestroyed(const CTarvexDoc& doc) { (void)doc; }
};

// A spectrum-bar view: two keys (event index, sample index) tell which one it shows.
class IOctView : public IDocView {
 public:
  virtual int GetKey1() const = 0;
  virtual int GetKey2() const = 0;
};

// The main frame, as the document and its readers use it. Called on the UI thread unless a
// member says otherwise.
class IMainFrameServices {
 public:
  virtual ~IMainFrameServices() = default;
  // Rebuild the view-properties grid for view; null means the active view.
  virtual void UpdatePropertyGridContent(IDocView* view) = 0;
  // Run the application's File New command (a new document in a file-list view).
  virtual void CreateNewDocument() = 0;
  // Show text in status-bar pane 0..4 (message 5063).
  virtual void SetStatusText(int pane, const std::string& text) = 0;
  // Runs fn on the UI thread when it next handles its events; the caller goes on at once. May
  // be called from any thread: a worker tells the views of what it computed this way. Without
  // a UI thread (this default) there is no view to tell and fn is dropped.
  virtual void PostToUiThread(std::function<void()> fn) { (void)fn; }
};

// Modal message boxes. May be called from any thread: the implementation shows the box on
// the UI thread and the calling thread waits for the answer.
class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // Shows text with the program's caption in style (mb:: values); returns the button (mb::ID*).
  virtual int MessageBox(const std::string& text, int style) = 0;
  // The same with a caption of its own in place of the program's. A service that shows no
  // captions may keep this default, which shows the text alone.
  virtual int MessageBoxCaption(const std::string& text, const std::string& caption, int style) {
    (void)caption;
    return MessageBox(text, style);
  }
  // Shows text as MessageBox does, without waiting for the box: it is queued to the UI thread
  // and the caller goes on at once. For a worker that must not wait on the user (the user
  // interface may be joining it right now). A service whose MessageBox never waits (a record,
  // a log) may keep this default, which calls it.
  virtual void PostMessageBox(const std::string& text, int style) { MessageBox(text, style); }
};

// Installed services (never null: silent defaults until the shell installs its own).
IMainFrameServices& GetMainFrameServices();
IMessageBoxService& GetMessageBoxService();
IDocViewOwner& GetDocViewOwner();
// Install (null restores the default). Not thread-safe against concurrent use: install at
// start-up, or in a test before the code under test runs.
void SetMainFrameServices(IMainFrameServices* services);
void SetMessageBoxService(IMessageBoxService* service);
void SetDocViewOwner(IDocViewOwner* owner);
// Whether one of its own was installed in place of the silent default (the start's check).
bool MainFrameServicesInstalled();
bool MessageBoxServiceInstalled();

// Shorthand: a message box on the installed service.
int DocMessageBox(const std::string& text, int style = mb::OK);
// The same with a caption of its own.
int DocMessageBox(const std::string& text, const std::string& caption, int style = mb::OK);
// A message box on the installed service that the caller does not wait for (PostMessageBox).
void DocPostMessageBox(const std::string& text, int style = mb::OK);
// How many message boxes the calling thread has asked for through DocMessageBox so far: a
// piece of work compares it before and after to tell whether it said anything.
unsigned long DocMessageCount();
