/*
 * Routes the document's calls to the user interface through three replaceable pointers, each of
 * which starts at a built-in default and returns to it when null is installed. The message helpers
 * add to the calling thread's count before they hand the text to the current service.
 */
#include "document/DocServices.h"

#include <atomic>
#include <cstdio>

namespace {

class NullMainFrame : public IMainFrameServices {
 public:
  void UpdatePropertyGridContent(IDocView*) override {}
  void CreateNewDocument() override {}
  void SetStatusText(int, const std::string&) override {}
};

class StderrMessageBox : public IMessageBoxService {
 public:
  // Answers IDOK whatever the style, so a yes/no question gets neither IDYES nor IDNO.
  int MessageBox(const std::string& text, int) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return mb::IDOK;
  }
};

class NoViewOwner : public IDocViewOwner {
 public:
  void BeforeViewsFollow(CTarvexDoc&, DocChange) override {}
  void AfterViewsFollowed(CTarvexDoc&, DocChange) override {}
};

// One count per thread, so a comparison before and after some work is not disturbed by messages of
// other threads.
thread_local unsigned long t_messageCount = 0;

NullMainFrame g_nullFrame;
StderrMessageBox g_stderrBox;
std::atomic<IMainFrameServices*> g_frame{&g_nullFrame};
std::atomic<IMessageBoxService*> g_box{&g_stderrBox};
NoViewOwner g_noOwner;
std::atomic<IDocViewOwner*> g_owner{&g_noOwner};

}  // namespace

IMainFrameServices& GetMainFrameServices() { return *g_frame.load(); }
IMessageBoxService& GetMessageBoxService() { return *g_box.load(); }
IDocViewOwner& GetDocViewOwner() { return *g_owner.load(); }
void SetDocViewOwner(IDocViewOwner* owner) { g_owner.store(owner ? owner : &g_noOwner); }

bool MainFrameServicesInstalled() { return g_frame.load() != &g_nullFrame; }
bool MessageBoxServiceInstalled() { return g_box.load() != &g_stderrBox; }

// Only the pointer is stored: the service must outlive its use here, or null be set before it
// goes.
void SetMainFrameServices(IMainFrameServices* services) {
  g_frame.store(services ? services : &g_nullFrame);
}

void SetMessageBoxService(IMessageBoxService* service) {
  g_box.store(service ? service : &g_stderrBox);
}

int DocMessageBox(const std::string& text, int style) {
  ++t_messageCount;
  return GetMessageBoxService().MessageBox(text, style);
}

int DocMessageBox(const std::string& text, const std::string& caption, int style) {
  ++t_messageCount;
  return GetMessageBoxService().MessageBoxCaption(text, caption, style);
}

void DocPostMessageBox(const std::string& text, int style) {
  ++t_messageCount;
  GetMessageBoxService().PostMessageBox(text, style);
}

unsigned long DocMessageCount() { return t_messageCount; }
