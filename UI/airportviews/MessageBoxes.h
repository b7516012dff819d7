#pragma once
// The message boxes of the airport-noise views and dialogs: a fixed caption, an icon chosen by
// the kind of message and, for questions, OK and Cancel. They are shown through the installed
// IMessageBoxService (the shell's boxes, modal to the main window; a scripted fake in tests).
#include <string>

#include "document/DocServices.h"

// The kinds of message, with the buttons each one shows.
namespace msgkind {
constexpr int Information = 0;  // OK
constexpr int Warning = 1;      // OK
constexpr int Question = 2;     // OK and Cancel
constexpr int Error = 3;        // OK
}  // namespace msgkind

// The caption of every box unless a request names another.
inline constexpr const char* kMessageBoxCaption = "操作提示";

struct MessageBoxRequest {
  int kind = msgkind::Information;
  std::string caption = kMessageBoxCaption;
  std::string text;

  MessageBoxRequest() = default;
  explicit MessageBoxRequest(std::string text_) : text(std::move(text_)) {}
  MessageBoxRequest(int kind_, std::string text_) : kind(kind_), text(std::move(text_)) {}
  MessageBoxRequest(int kind_, std::string caption_, std::string text_)
      : kind(kind_), caption(std::move(caption_)), text(std::move(text_)) {}
};

// The message-box style (mb:: values) of a kind; -1 for a kind that shows no box.
int MessageBoxStyleOfKind(int kind);

// Shows the request and returns the button pressed (mb::IDOK or mb::IDCANCEL); a kind outside
// 0..3 shows nothing and returns 0. The box is modal to the main window: the views of this
// program always show their boxes there.
int ShowMessageBoxRequest(MessageBoxRequest request);
// A box of the kind with the default caption.
int ShowMessageBox(int kind, std::string text);
// An information box.
int ShowInfoMessage(std::string text);
