#include "airportstore/StoreChanges.h"

#include <cstdio>
#include <map>
#include <vector>

#include "airportstore/SiteModel.h"
#include "foundation/CppSQLite3.h"

namespace store {

namespace {

struct Listeners {
  int next = 1;
  std::map<int, StoreChangeFn> byId;  // ids grow: the map's order is the subscription order
};

Listeners& All() {
  static Listeners listeners;
  return listeners;
}

}  // namespace

StoreChangeSubscription& StoreChangeSubscription::operator=(StoreChangeSubscription&& other) noexcept {
  if (this != &other) {
    if (id_) All().byId.erase(id_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

StoreChangeSubscription::~StoreChangeSubscription() {
  if (id_) All().byId.erase(id_);
}

StoreChangeSubscription ListenToStoreChanges(StoreChangeFn listener) {
  Listeners& all = All();
  const int id = all.next++;
  all.byId[id] = std::move(listener);
  return StoreChangeSubscription(id);
}

void NotifyStoreChanged(unsigned changes) {
  // The change itself is stored: a dictionary that cannot be read again now is read when the
  // next view opens, and the change is not reported as failed.
  if (changes & kAirportsChanged) {
    try {
      GetSiteModel().ReloadAirports();
    } catch (const CppSQLite3Exception& e) {
      std::fprintf(stderr, "store: airports not read again: %s\n", e.MessageText());
    } catch (...) {
      std::fprintf(stderr, "store: airports not read again\n");
    }
  }
  std::vector<int> ids;
  for (const auto& [id, fn] : All().byId) ids.push_back(id);
  for (int id : ids) {
    auto it = All().byId.find(id);
    if (it == All().byId.end()) continue;
    const StoreChangeFn fn = it->second;  // a copy: the listener may unsubscribe itself
    fn(changes);
  }
}

}  // namespace store
