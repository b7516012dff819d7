/*
 * Turns a kind of message into a box style and hands the box to the installed service; the short
 * forms all end in ShowMessageBoxRequest.
 */
#include "airportviews/MessageBoxes.h"

int MessageBoxStyleOfKind(int kind) {
  switch (kind) {
    case msgkind::Information: return mb::OK | mb::ICONINFORMATION;
    case msgkind::Warning: return mb::OK | mb::ICONWARNING;
    case msgkind::Question: return mb::OKCANCEL | mb::ICONQUESTION;
    case msgkind::Error: return mb::OK | mb::ICONERROR;
    default: return -1;
  }
}

int ShowMessageBoxRequest(MessageBoxRequest request) {
  int style = MessageBoxStyleOfKind(request.kind);
  // The -1 of an unknown kind stops here: kind 4 returns 0 and the service is not called.
  if (style < 0) return 0;
  return GetMessageBoxService().MessageBoxCaption(request.text, request.caption, style);
}

int ShowMessageBox(int kind, std::string text) {
  return ShowMessageBoxRequest(MessageBoxRequest(kind, std::move(text)));
}

int ShowInfoMessage(std::string text) {
  return ShowMessageBox(msgkind::Information, std::move(text));
}
