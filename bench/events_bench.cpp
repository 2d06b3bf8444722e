// Event calls: what one request costs the event layer, from a fresh data module instance to the
// handler's result.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "events/event_execution.h"
#include "events/server_events.h"
#include "module/data_module.h"

namespace quitandeiro {
namespace {

// A small module: one catalogue with two events, the first declaring two parameters.
class TBenchModule : public TServerMethodDataModule {
 public:
  TBenchModule() {
    TWsServerEvents& events = CreateComponent<TWsServerEvents>("WsServerEvents1");
    TWsEvent& lista = *events.Events().Add();
    lista.SetName("ListaEntrega");
    lista.WsParams().Add("Entrada");
    lista.WsParams().Add("Rota").Alias.assign(1, 'r');
    lista.OnReplyEvent = [](TWsParams& Params, std::string& Result) {
      Result = "{\"entrega\":\"" + Params.GetRecName("ENTRADA")->AsString() + "\"}";
    };
    events.Events().Add()->SetName("EntregouPedido");
  }
  std::string_view ClassName() const override { return "TMD"; }
};

// Five request parameters as the URL parser leaves them.
void FillRequest(TWsParams& params) {
  static constexpr const char* kNames[] = {"entrada", "r", "host", "user-agent", "accept"};
  static constexpr const char* kValues[] = {"123", "norte", "localhost:2121", "curl/8.0", "*/*"};
  for (int i = 0; i < 5; ++i) {
    TJSONParam& p = params.CreateParam(kNames[i]);
    p.SetObjectDirection(odIN);
    p.SetAsString(kValues[i]);
  }
}

void BM_EventCall(benchmark::State& state) {
  const std::vector<std::string> header{"Host: localhost:2121", "User-Agent: curl/8.0"};
  for (auto _ : state) {
    TBenchModule module;
    TWsParams params;
    FillRequest(params);
    std::string content_type;
    std::string result;
    int status = 200;
    TJsonMode mode = jmEnvelope;
    const bool handled = RunServerEvent(module, "LISTAENTREGA", header, rtPost, "", content_type,
                                        status, mode, params, result, "");
    if (!handled || status != 200) state.SkipWithError("event call failed");
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventCall);

// The same call on a module built once, to tell the event layer from the module's construction.
void BM_EventCallOnBuiltModule(benchmark::State& state) {
  const std::vector<std::string> header{"Host: localhost:2121"};
  TBenchModule module;
  for (auto _ : state) {
    TWsParams params;
    FillRequest(params);
    std::string content_type;
    std::string result;
    int status = 200;
    TJsonMode mode = jmEnvelope;
    RunServerEvent(module, "LISTAENTREGA", header, rtPost, "", content_type, status, mode, params,
                   result, "");
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventCallOnBuiltModule);

void BM_EventAnswer(benchmark::State& state) {
  TBenchModule module;
  TWsParams params;
  FillRequest(params);
  std::string content_type;
  std::string result;
  int status = 200;
  TJsonMode mode = jmEnvelope;
  RunServerEvent(module, "ListaEntrega", {}, rtGet, "", content_type, status, mode, params, result,
                 "");
  for (auto _ : state) benchmark::DoNotOptimize(BuildEventAnswer(result, mode, params, true));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventAnswer);

}  // namespace
}  // namespace quitandeiro
