// The program's own server data module, TMD: a fresh instance serves each request. It holds the
// event catalogue with "ListaEntrega", which starts the delivery-route program with the caller's
// input, and "EntregouPedido".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "events/server_events.h"
#include "module/data_module.h"
#include "pooler/driver_firebird.h"
#include "pooler/rest_pooler_db.h"

namespace quitandeiro {

// The settings the program started with, shared read-only by every request's data module. Set
// once at start-up, before the service is switched on.
void SetAppConfiguration(std::shared_ptr<const TAppSettings> settings);
// Never null: default settings until SetAppConfiguration is called.
std::shared_ptr<const TAppSettings> AppConfiguration();

class TMD : public TServerMethodDataModule {
 public:
  TMD();
  std::string_view ClassName() const override { return "TMD"; }

  // Components, owned by the module, in creation order.
  TFirebirdConnection* Zeos_FB_VC = nullptr;
  TRestDriverFirebird* RestDriverZeos1_VC = nullptr;
  TRestPoolerDB* RestPoolerDB_ZeosFB_VC = nullptr;
  TFirebirdConnection* Zeos_FB_RD = nullptr;
  TRestDriverFirebird* RestDriverZeos1_RD = nullptr;
  TRestPoolerDB* RestPoolerDB1_ZeosFB_RD = nullptr;
  TWsServerEvents* WsServerEvents1 = nullptr;

  // The reply handler of "ListaEntrega": starts the sibling program with Entrada as its one
  // argument when the program file exists. Result stays as it is.
  void WsServerEvents1EventsListaEntregaReplyEvent(TWsParams& Params, std::string& Result);

 private:
  std::shared_ptr<const TAppSettings> settings_;
};

// The class the service instantiates per request.
TServerMethodClass TMDClass();

}  // namespace quitandeiro
