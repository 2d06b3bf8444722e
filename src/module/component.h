// Components: the named parts a data module is made of (event catalogues, server contexts,
// database connections, drivers and poolers). Searches "in component order" walk a data
// module's components in the order they were created.
#pragma once

#include <string>

namespace quitandeiro {

class TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The component name, by which clients address it (for example "TMD.RestPoolerDB_ZeosFB_VC").
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

}  // namespace quitandeiro
