#include "airportviews/FormSupport.h"

#include "platform/text/TextCodec.h"

namespace formsupport {

std::string StandardExceptionText(const std::string& handler, const char* what) {
  return handler + "：" + (what && *what ? what : "Unknown exception");
}

std::string OtherExceptionText(const std::string& handler) { return "error：" + handler; }

MaintenanceButtons ButtonsFor(FormState state, int listCount) {
  MaintenanceButtons b;
  if (state == Browse) {
    b.add = true;
    b.modify = b.del = listCount > 0;
  } else {
    b.cancel = b.save = true;
  }
  return b;
}

std::size_t Utf16Length(std::string_view utf8) { return tarvex::text::Utf8ToUtf16(utf8).size(); }

namespace {

// One edge pair: (near, far) design coordinates against the design extent and the client's.
void Follow1(Follow f, int nearD, int farD, int designExtent, int clientExtent, int& nearOut,
             int& farOut) {
  auto scaled = [&](int v) {
    return designExtent > 0 ? int(clientExtent * (double(v) / designExtent)) : v;
  };
  nearOut = nearD;
  farOut = farD;
  switch (f) {
    case Follow::Stay: break;
    case Follow::Move:
      farOut = clientExtent - (designExtent - farD);
      nearOut = farOut - (farD - nearD);
      break;
    case Follow::Stretch: farOut = clientExtent - (designExtent - farD); break;
    case Follow::Scale: farOut = scaled(farD); break;
    case Follow::ScaleAll:
      nearOut = scaled(nearD);
      farOut = scaled(farD);
      break;
  }
}

}  // namespace

Rect PlaceControl(const Rect& design, Size designSize, Size client, LayoutRule rule) {
  Rect r;
  Follow1(rule.horizontal, design.left, design.right, designSize.cx, client.cx, r.left, r.right);
  Follow1(rule.vertical, design.top, design.bottom, designSize.cy, client.cy, r.top, r.bottom);
  return r;
}

Rect DialogUnitsToPixels(int x, int y, int width, int height) {
  auto px = [](int v) { return int(v * 1.5); };
  auto py = [](int v) { return int(v * 1.625); };
  return Rect{px(x), py(y), px(x + width), py(y + height)};
}

Size DialogUnitsToPixels(Size dialogUnits) {
  Rect r = DialogUnitsToPixels(0, 0, dialogUnits.cx, dialogUnits.cy);
  return Size{r.right, r.bottom};
}

}  // namespace formsupport
