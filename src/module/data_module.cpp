/*
 * Implements the data module's out-of-line parts: storing the calling client's data, destroying
 * the components the module owns, finding a component by name, and creating a module through a
 * server-method class's factory.
 */
#include "module/data_module.h"

#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

void TRestClientInfo::SetClientInfo(std::string_view ip, std::string_view ip_version,
                                    std::string_view user_agent, std::string_view base_request,
                                    std::string_view request, int port) {
  ip_ = std::string(TrimText(ip));
  ip_version_ = std::string(TrimText(ip_version));
  user_agent_ = std::string(TrimText(user_agent));
  base_request_ = std::string(base_request);
  request_ = std::string(request);
  port_ = port;
}

TServerMethodDataModule::TServerMethodDataModule() = default;

// order_ is cleared before any component is destroyed, so it never holds a pointer to one that is
// already gone.
TServerMethodDataModule::~TServerMethodDataModule() {
  // Components go in reverse creation order, so one may refer to those made before it.
  order_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

// This is a linear search in creation order, so when two components share a name, the one created
// first is returned.
TComponent* TServerMethodDataModule::FindComponent(std::string_view name) const {
  for (TComponent* c : order_)
    if (SameTextAscii(c->Name(), name)) return c;
  return nullptr;
}

std::unique_ptr<TServerMethodDataModule> TServerMethodClass::Create() const {
  // A default-constructed TServerMethodClass has an empty factory.
  if (!factory_) throw Exception("No server method class assigned");
  return factory_();
}

}  // namespace quitandeiro
