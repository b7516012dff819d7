#include "shell/ViewRegistry.h"

#include <algorithm>
#include <stdexcept>

#include "shell/BaseView.h"
#include "shell/FileDisplayView.h"

namespace viewregistry {
namespace {

std::vector<TemplateEntry>& Entries() {
  static std::vector<TemplateEntry> entries;
  return entries;
}

std::unique_ptr<IProgramViews>& Installed() {
  static std::unique_ptr<IProgramViews> views;
  return views;
}

}  // namespace

void AddTemplate(int number, int resourceId, CMultiDocTemplate::ViewFactory factory) {
  Entries().push_back({number, resourceId, std::move(factory)});
}

std::vector<TemplateEntry> Templates() {
  std::vector<TemplateEntry> sorted = Entries();
  if (sorted.empty())
    throw std::logic_error("no document templates: the program registers its views before it starts");
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TemplateEntry& a, const TemplateEntry& b) { return a.number < b.number; });
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i].number != int(i) + 1)
      throw std::logic_error("document template " + std::to_string(i + 1) +
                             (sorted[i].number < int(i) + 1 ? " registered twice" : " not registered"));
  return sorted;
}

void Install(std::unique_ptr<IProgramViews> views) { Installed() = std::move(views); }

IProgramViews& Views() {
  static IProgramViews none;
  return Installed() ? *Installed() : none;
}

}  // namespace viewregistry

void RegisterShellViews() {
  viewregistry::AddTemplate(2, 129, [] { return new CFileDisplayView(); });  // the registered one
  viewregistry::AddTemplate(5, 128, [] { return new CFileDisplayView(); });  // never used
  viewregistry::AddTemplate(11, 129, [] { return new CBaseView(); });
}
