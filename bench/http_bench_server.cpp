// A service for load runs: one event catalogue with the event "ListaEntrega" (one declared text
// parameter, a handler that sets a short result), Basic credentials bench:bench, on the port
// given as the first argument. Runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_module.h"
#include "service/request_pipeline.h"
#include "service/service_pooler.h"

int main(int argc, char** argv) {
  using namespace quitandeiro;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread inherits the mask

  TRESTServicePooler pooler;
  pooler.ServicePort = argc > 1 ? std::atoi(argv[1]) : 8082;
  pooler.BindAddress = "127.0.0.1";
  pooler.SetServerMethodClass(TServerMethodClass::Of<TBenchModule>("TMD"));
  auto auth = std::make_shared<TRestServerAuthOptionParams>();
  auth->SetAuthorizationOption(rstAOBasic);
  auth->BasicOptions()->Username = "bench";
  auth->BasicOptions()->Password = "bench";
  pooler.SetAuthenticationOptions(auth);
  InstallRequestPipeline(pooler);
  pooler.SetActive(true);
  std::printf("listening on 127.0.0.1:%d\n", pooler.BoundPort());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&signals, &sig);
  pooler.SetActive(false);
  return 0;
}
