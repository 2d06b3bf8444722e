// Components: the named parts a data module is made of (event catalogues, server contexts,
// database connections, drivers and poolers). Searches "in component order" walk a data
// module's components in the order they were created.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace quitandeiro {

class TComponent {
 public:
  TComponent() = default;
  // Tells every component that asked for it that this one goes.
  virtual ~TComponent() {
    std::vector<TComponent*> watchers;
    watchers.swap(linked_);
    for (TComponent* other : watchers) {
      other->Unlink(this);
      other->Notification(*this);
    }
  }
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Asks to be told (through Notification) when `other` is destroyed. The link goes both ways,
  // so whichever of the two goes first leaves nothing dangling in the other.
  void FreeNotification(TComponent& other) {
    if (&other == this) return;
    Link(&other);
    other.Link(this);
  }
  void RemoveFreeNotification(TComponent& other) {
    Unlink(&other);
    other.Unlink(this);
  }

  // The component name, by which clients address it (for example "TMD.RestPoolerDB_ZeosFB_VC").
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 protected:
  // `component`, which this one linked to, is being destroyed: forget every reference to it.
  virtual void Notification(TComponent& component) { (void)component; }

 private:
  void Link(TComponent* other) {
    if (std::find(linked_.begin(), linked_.end(), other) == linked_.end()) linked_.push_back(other);
  }
  void Unlink(TComponent* other) { std::erase(linked_, other); }

  std::string name_;
  std::vector<TComponent*> linked_;
};

}  // namespace quitandeiro
