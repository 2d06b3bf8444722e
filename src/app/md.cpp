/*
 * Builds TMD, the data module that serves each request, and keeps the settings it reads. A
 * process-wide atomic slot holds the settings as a shared pointer: SetAppConfiguration stores
 * them, and each TMD constructor loads them once into settings_. Because of this, a module keeps
 * the settings it started with even if the slot is replaced later. The constructor creates two
 * connection, driver and pooler chains, one from the main database settings and one from the
 * roteiro settings. It then builds the event catalogue, whose ListaEntrega reply handler starts
 * the sibling program detached.
 */
#include "app/md.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "app/launcher.h"
#include "wire/text.h"

namespace quitandeiro {
namespace {

// A function-local static, so the slot is built on first use. It already holds default settings
// then, which keeps AppConfiguration from ever returning null.
std::atomic<std::shared_ptr<const TAppSettings>>& ConfigurationSlot() {
  static std::atomic<std::shared_ptr<const TAppSettings>> slot{
      std::make_shared<const TAppSettings>()};
  return slot;
}

// Declares the one parameter that every event added here takes: Entrada, an in-out string
// parameter marked as encoded.
void DeclareEntrada(TWsEvent& event) {
  TWsParamMethod& entrada = event.WsParams().Add("Entrada");
  entrada.TypeObject = toParam;
  entrada.ObjectDirection = odINOUT;
  entrada.ObjectValue = ovString;
  entrada.Encoded = true;
}

// Every event made here needs authorization, uses envelope JSON mode, accepts parameters beyond
// those declared, and gets Entrada declared.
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

// The pooler defaults (Compression, Encoding esUtf8, StrsTrim2Len, ParamCreate and the rest)
// are those the program uses; only the connections need settings.
TFbConnectionSettings ConnectionSettings(const TDatabaseSettings& database) {
  TFbConnectionSettings settings;
  settings.Database = database.path;
  settings.Host = database.host;
  // A connection without a host gets port -1 instead of the configured port.
  settings.Port = database.host.empty() ? -1 : database.port;
  settings.User = database.user;
  settings.Password = database.password;
  settings.CharacterSet = database.charset;
  return settings;
}

// The comma-separated list, each entry trimmed, empty entries dropped.
std::vector<std::string> AllowedDatabases(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop runs while start <= size, so the text after the last comma is read as well. When find
  // returns npos, min clamps it to the size. For example, "a, ,b" gives "a" and "b": the blank
  // middle entry trims to empty and is dropped.
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view entry = TrimText(std::string_view(list).substr(start, comma - start));
    if (!entry.empty()) out.emplace_back(entry);
    start = comma + 1;
  }
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // False when stat fails (for example, a missing file or no permission) and for folders and other
  // non-regular files. Symbolic links are followed to their target.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void SetAppConfiguration(std::shared_ptr<const TAppSettings> settings) {
  // A null pointer is replaced by default settings, so the slot is never null.
  if (!settings) settings = std::make_shared<const TAppSettings>();
  ConfigurationSlot().store(std::move(settings));
}

std::shared_ptr<const TAppSettings> AppConfiguration() {
  return ConfigurationSlot().load();
}

// The settings are loaded once per module; later SetAppConfiguration calls don't reach this
// instance.
TMD::TMD() : settings_(AppConfiguration()) {
  Encoding = esUtf8;
  // The main database, then the delivery-route program's: connection, driver, pooler.
  Zeos_FB_VC = &CreateComponent<TFirebirdConnection>("Zeos_FB_VC");
  Zeos_FB_VC->Connection().Settings = ConnectionSettings(settings_->main_database);
  RestDriverZeos1_VC = &CreateComponent<TRestDriverFirebird>("RestDriverZeos1_VC");
  RestDriverZeos1_VC->SetConnection(Zeos_FB_VC);
  RestDriverZeos1_VC->CommitRecords = 100;
  RestDriverZeos1_VC->AllowedDatabases = AllowedDatabases(settings_->allowed_databases);
  RestPoolerDB_ZeosFB_VC = &CreateComponent<TRestPoolerDB>("RestPoolerDB_ZeosFB_VC");
  RestPoolerDB_ZeosFB_VC->SetRESTDriver(RestDriverZeos1_VC);

  Zeos_FB_RD = &CreateComponent<TFirebirdConnection>("Zeos_FB_RD");
  Zeos_FB_RD->Connection().Settings = ConnectionSettings(settings_->roteiro_database);
  RestDriverZeos1_RD = &CreateComponent<TRestDriverFirebird>("RestDriverZeos1_RD");
  RestDriverZeos1_RD->SetConnection(Zeos_FB_RD);
  RestDriverZeos1_RD->CommitRecords = 100;
  // Copies the list already parsed for the main driver, so both drivers accept the same databases.
  RestDriverZeos1_RD->AllowedDatabases = RestDriverZeos1_VC->AllowedDatabases;
  RestPoolerDB1_ZeosFB_RD = &CreateComponent<TRestPoolerDB>("RestPoolerDB1_ZeosFB_RD");
  RestPoolerDB1_ZeosFB_RD->SetRESTDriver(RestDriverZeos1_RD);

  WsServerEvents1 = &CreateComponent<TWsServerEvents>("WsServerEvents1");
  WsServerEvents1->IgnoreInvalidParams = false;
  // Only ListaEntrega gets a reply handler here. EntregouPedido is declared with Entrada, but
  // nothing is attached to it.
  AddEvent(*WsServerEvents1, "ListaEntrega").OnReplyEvent = [this](TWsParams& Params,
                                                                   std::string& Result) {
    WsServerEvents1EventsListaEntregaReplyEvent(Params, Result);
  };
  AddEvent(*WsServerEvents1, "EntregouPedido");
}

void TMD::WsServerEvents1EventsListaEntregaReplyEvent(TWsParams& Params, std::string& Result) {
  (void)Result;
  // Entrada is read after CreateWsParams runs for the event. When it is absent, the text stays
  // empty.
  WsServerEvents1->CreateWsParams("ListaEntrega", Params);
  const TJSONParam* entrada = Params.GetRecName("Entrada");
  const std::string text = entrada ? entrada->AsString() : std::string();
  const std::string& program = settings_->sibling_program;
  // An unset sibling program, or one that is not a regular file, ends the handler quietly; Result
  // is left as it came.
  if (program.empty() || !IsRegularFile(program)) return;
  // An empty input starts the program with no argument, as an empty command line would.
  std::vector<std::string> arguments;
  if (!text.empty()) arguments.push_back(text);
  // Whether it started is not reported to the caller.
  StartDetached(program, arguments);
}

TServerMethodClass TMDClass() {
  // Registers TMD under the same name its ClassName returns.
  return TServerMethodClass::Of<TMD>("TMD");
}

}  // namespace quitandeiro
