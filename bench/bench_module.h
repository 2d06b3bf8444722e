// The data module the HTTP load runs serve: one event catalogue with "ListaEntrega" (one
// declared text parameter, a handler that sets a short result).
#pragma once

#include <string>
#include <string_view>

#include "events/server_events.h"
#include "module/data_module.h"

namespace quitandeiro {

class TBenchModule : public TServerMethodDataModule {
 public:
  TBenchModule() {
    auto& events = CreateComponent<TWsServerEvents>("WsServerEvents1");
    TWsEvent& event = *events.Events().Add();
    event.SetName("ListaEntrega");
    event.WsParams().Add("Entrada");
    event.OnReplyEvent = [](TWsParams&, std::string& result) { result = "pronto"; };
  }
  std::string_view ClassName() const override { return "TMD"; }
};

}  // namespace quitandeiro
