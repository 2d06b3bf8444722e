#include "app/md.h"

#include <sys/stat.h>

#include <atomic>
#include <vector>

#include "app/launcher.h"

namespace quitandeiro {
namespace {

std::atomic<std::shared_ptr<const TAppSettings>>& ConfigurationSlot() {
  static std::atomic<std::shared_ptr<const TAppSettings>> slot{
      std::make_shared<const TAppSettings>()};
  return slot;
}

void DeclareEntrada(TWsEvent& event) {
  TWsParamMethod& entrada = event.WsParams().Add("Entrada");
  entrada.TypeObject = toParam;
  entrada.ObjectDirection = odINOUT;
  entrada.ObjectValue = ovString;
  entrada.Encoded = true;
}

TWsEvent& AddEvent(TWsServerEvents& events, std::string_view name) {
  TWsEvent& event = *events.Events().Add();
  event.SetName(name);
  event.EventName = std::string(name);
  event.Routes = TWsRoutes{crAll};
  event.NeedAuthorization = true;
  event.JsonMode = jmEnvelope;
  event.OnlyPreDefinedParams = false;
  DeclareEntrada(event);
  return event;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void SetAppConfiguration(std::shared_ptr<const TAppSettings> settings) {
  if (!settings) settings = std::make_shared<const TAppSettings>();
  ConfigurationSlot().store(std::move(settings));
}

std::shared_ptr<const TAppSettings> AppConfiguration() {
  return ConfigurationSlot().load();
}

TMD::TMD() : settings_(AppConfiguration()) {
  Encoding = esUtf8;
  // The database components go here, before the event catalogue and in this order: Zeos_FB_VC,
  // RestDriverZeos1_VC, RestPoolerDB_ZeosFB_VC, Zeos_FB_RD, RestDriverZeos1_RD,
  // RestPoolerDB1_ZeosFB_RD (connection settings: settings_->main_database, roteiro_database).

  WsServerEvents1 = &CreateComponent<TWsServerEvents>("WsServerEvents1");
  WsServerEvents1->IgnoreInvalidParams = false;
  AddEvent(*WsServerEvents1, "ListaEntrega").OnReplyEvent = [this](TWsParams& Params,
                                                                   std::string& Result) {
    WsServerEvents1EventsListaEntregaReplyEvent(Params, Result);
  };
  AddEvent(*WsServerEvents1, "EntregouPedido");
}

void TMD::WsServerEvents1EventsListaEntregaReplyEvent(TWsParams& Params, std::string& Result) {
  (void)Result;
  WsServerEvents1->CreateWsParams("ListaEntrega", Params);
  const TJSONParam* entrada = Params.GetRecName("Entrada");
  const std::string text = entrada ? entrada->AsString() : std::string();
  const std::string& program = settings_->sibling_program;
  if (program.empty() || !IsRegularFile(program)) return;
  // An empty input starts the program with no argument, as an empty command line would.
  std::vector<std::string> arguments;
  if (!text.empty()) arguments.push_back(text);
  // Whether it started is not reported to the caller.
  StartDetached(program, arguments);
}

TServerMethodClass TMDClass() {
  return TServerMethodClass::Of<TMD>("TMD");
}

}  // namespace quitandeiro
