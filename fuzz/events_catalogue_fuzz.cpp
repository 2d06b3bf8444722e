// Event catalogues read from clients, and event lookups by names from URLs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_execution.h"
#include "events/server_events.h"
#include "module/data_module.h"
#include "wire/errors.h"

namespace {

using namespace quitandeiro;

// A data module with one events component holding one event, ListaEntrega. Its parameter Entrada
// has the alias e, and its reply handler sets the result to ok, so a successful run always yields
// a non-empty result.
class TFuzzModule : public TServerMethodDataModule {
 public:
  TFuzzModule() : events_(CreateComponent<TWsServerEvents>("WsServerEvents1")) {
    TWsEvent& event = *events_.Events().Add();
    event.SetName("ListaEntrega");
    event.WsParams().Add("Entrada").Alias = "e";
    event.OnReplyEvent = [](TWsParams&, std::string& Result) { Result = "ok"; };
  }
  std::string_view ClassName() const override { return "TMD"; }
  TWsServerEvents& Events() { return events_; }

 private:
  // Bound in the constructor to the component created by CreateComponent; every lookup below goes
  // through it.
  TWsServerEvents& events_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  TFuzzModule module;
  TWsEventList& list = module.Events().Events();
  try {
    // Client text is read into the component's own list, so the URL lookups further down also run
    // against whatever events it produced.
    list.FromJSON(input);
    // Whatever was read writes out again; reading that back must not add events.
    const int count = list.Count();
    TWsEventList again;
    again.FromJSON("[" + list.ToJSON() + "]");
    if (again.Count() > count) std::abort();
  } catch (const Exception&) {
  }

  // Names from URLs: the first line names the component, the rest the event.
  const std::size_t cut = input.find('\n');
  // Without a newline the server name is empty and the whole input is the event name. For example,
  // "abc\ndef" gives server "abc" and event "def".
  const std::string_view server_name =
      cut == input.npos ? std::string_view() : input.substr(0, cut);
  const std::string_view event_name = cut == input.npos ? input : input.substr(cut + 1);
  list.GetRecName(event_name);
  FindServerEvent(module, event_name, server_name);
  TWsParams params;
  // Gives the seeded event's alias e a value, so running ListaEntrega reaches its reply handler.
  params.CreateParam("e", "1");
  std::string content_type, result;
  int status = 200;
  TJsonMode mode = jmEnvelope;
  // RunServerEvent must report handled exactly when FindServerEvent finds an event for the same
  // names, and a handled event must leave a non-empty result.
  const bool handled = RunServerEvent(module, event_name, {}, rtGet, "", content_type, status, mode,
                                      params, result, server_name);
  if (handled != (FindServerEvent(module, event_name, server_name) != nullptr)) std::abort();
  if (handled && result.empty()) std::abort();
  // The catalogue is built last, over whatever list the JSON reading left behind.
  BuildEventCatalogue(module, params, server_name);
  return 0;
}
