#pragma once
// News of a change of the store's airports or monitoring points, for the views that list them.
// The table objects send it after a save or deletion has been stored; the site model's airport
// dictionary is read again first, so a listener that asks it finds the change. Listeners run on
// the thread that changed the store (the UI thread), in the order they subscribed.
#include <functional>

namespace store {

enum StoreChange : unsigned {
  kAirportsChanged = 1,
  kMonitorPointsChanged = 2,
};

using StoreChangeFn = std::function<void(unsigned changes)>;

// Holds a listener; the listener goes with it.
class StoreChangeSubscription {
 public:
  StoreChangeSubscription() = default;
  explicit StoreChangeSubscription(int id) : id_(id) {}
  StoreChangeSubscription(StoreChangeSubscription&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  StoreChangeSubscription& operator=(StoreChangeSubscription&& other) noexcept;
  StoreChangeSubscription(const StoreChangeSubscription&) = delete;
  StoreChangeSubscription& operator=(const StoreChangeSubscription&) = delete;
  ~StoreChangeSubscription();

 private:
  int id_ = 0;
};

[[nodiscard]] StoreChangeSubscription ListenToStoreChanges(StoreChangeFn listener);

// Reads the site model's airports again when they changed, then tells every listener. A
// listener that unsubscribes another (or itself) meanwhile is respected.
void NotifyStoreChanged(unsigned changes);

}  // namespace store
