// A data module shaped like the delivery program's own: one event catalogue with "ListaEntrega"
// (which records the Entrada it receives) and "EntregouPedido" (no handler), each declaring the
// encoded in-out text parameter "Entrada".
#pragma once

#include <string>
#include <string_view>

#include "events/server_events.h"
#include "module/data_module.h"

namespace quitandeiro::testing {

inline void DeclareEntrada(TWsEvent& event) {
  TWsParamMethod& p = event.WsParams().Add("Entrada");
  p.TypeObject = toParam;
  p.ObjectDirection = odINOUT;
  p.ObjectValue = ovString;
  p.Encoded = true;
}

class TDeliveryModule : public TServerMethodDataModule {
 public:
  TDeliveryModule() : events_(CreateComponent<TWsServerEvents>("WsServerEvents1")) {
    TWsEvent& lista = *events_.Events().Add();
    lista.SetName("ListaEntrega");
    DeclareEntrada(lista);
    lista.OnReplyEvent = [this](TWsParams& Params, std::string&) {
      events_.CreateWsParams("ListaEntrega", Params);
      last_entrada = Params.GetRecName("Entrada")->AsString();
      ++calls;
    };
    TWsEvent& entregou = *events_.Events().Add();
    entregou.SetName("EntregouPedido");
    DeclareEntrada(entregou);
  }

  std::string_view ClassName() const override { return "TMD"; }
  TWsServerEvents& ServerEvents() { return events_; }

  std::string last_entrada;
  int calls = 0;

 private:
  TWsServerEvents& events_;
};

// The catalogue text of TDeliveryModule.
inline constexpr std::string_view kDeliveryCatalogue =
    R"({"serverevents":[{"eventname":"ListaEntrega", "jsonmode":"jmEnvelope", "params":[)"
    R"({"typeobject":"toParam", "objectdirection":"odINOUT", "objectvalue":"ovString", )"
    R"("paramname":"Entrada", "encoded":"true", "default":""}], "needauth":"true", )"
    R"("onlypredefparams":"false"}, {"eventname":"EntregouPedido", "jsonmode":"jmEnvelope", )"
    R"("params":[{"typeobject":"toParam", "objectdirection":"odINOUT", "objectvalue":"ovString", )"
    R"("paramname":"Entrada", "encoded":"true", "default":""}], "needauth":"true", )"
    R"("onlypredefparams":"false"}]})";

}  // namespace quitandeiro::testing
