#pragma once
// A scripted stand-in for the message boxes: installed for its lifetime, it records every box
// (kind, caption, text) and answers from a script of buttons, OK once the script is used up.
#include <deque>
#include <string>
#include <vector>

#include "airportviews/MessageBoxes.h"
#include "document/DocServices.h"

class ScriptedMessageBoxes : public IMessageBoxService {
 public:
  struct Box {
    int kind;
    std::string caption;
    std::string text;
  };

  ScriptedMessageBoxes() { SetMessageBoxService(this); }
  ~ScriptedMessageBoxes() override { SetMessageBoxService(nullptr); }

  // The next boxes answer these buttons (mb::IDOK, mb::IDCANCEL), in order.
  void Answer(std::initializer_list<int> buttons) { answers.insert(answers.end(), buttons); }

  int MessageBox(const std::string& text, int style) override {
    return MessageBoxCaption(text, kMessageBoxCaption, style);
  }
  int MessageBoxCaption(const std::string& text, const std::string& caption, int style) override {
    shown.push_back({KindOfStyle(style), caption, text});
    if (answers.empty()) return mb::IDOK;
    int a = answers.front();
    answers.pop_front();
    return a;
  }

  // The texts shown so far, in order; Clear forgets them.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Box& b : shown) t.push_back(b.text);
    return t;
  }
  void Clear() { shown.clear(); }

  std::vector<Box> shown;
  std::deque<int> answers;

 private:
  static int KindOfStyle(int style) {
    switch (style & 0xF0) {
      case mb::ICONINFORMATION: return msgkind::Information;
      case mb::ICONWARNING: return msgkind::Warning;
      case mb::ICONQUESTION: return msgkind::Question;
      case mb::ICONERROR: return msgkind::Error;
      default: return -1;
    }
  }
};
