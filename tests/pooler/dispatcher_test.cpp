/*
 * Tests DispatchServerMethod, which takes a module, the request parameters and a TDispatchState
 * carrying the requested name and welcome flags. It reports through its return value and the
 * state's Result, ErrorCode and ContextAnswer. A name can reach the GETEVENTS catalogue call, a
 * server event or a server context page; anything else gets 404.
 */
#include "pooler/dispatcher.h"

#include <gtest/gtest.h>

#include "events/delivery_module.h"
#include "events/server_context.h"

namespace quitandeiro {
namespace {

using testing::TDeliveryModule;

// The delivery module with a server context beside its catalogue.
class TModuleWithContext : public TDeliveryModule {
 public:
  // Adds a context page named "pagina" so a name that is no event can fall through to it.
  TModuleWithContext() {
    TWsServerContext& contexts = CreateComponent<TWsServerContext>("ServerContext1");
    TWsContext& page = *contexts.ContextList.Add();
    page.SetName("pagina");
    page.DefaultHtml = {"<p>ola</p>"};
  }
};

TDispatchState Request(std::string event_name) {
  TDispatchState state;
  state.EventName = std::move(event_name);
  return state;
}

// The event runs for any letter case of its name, its handler records the Entrada value, and the
// parameter ends with the declared in-out direction.
TEST(Dispatcher, EventsWhateverTheLetterCase) {
  for (const char* name : {"ListaEntrega", "listaentrega", "LISTAENTREGA"}) {
    TDeliveryModule module;
    TWsParams params;
    params.CreateParam("Entrada", "123");
    TDispatchState state = Request(name);
    EXPECT_TRUE(DispatchServerMethod(module, params, state)) << name;
    EXPECT_EQ(state.Result, kDispatchOK);
    EXPECT_EQ(module.last_entrada, "123");
    EXPECT_EQ(params.GetRecName("Entrada")->ObjectDirection(), odINOUT);
  }
}

// GETEVENTS matches in any case. It sets Error to false and fills an output Result with the
// catalogue in brackets, the form FromJSON reads.
TEST(Dispatcher, CatalogueCall) {
  for (const char* name : {"GETEVENTS", "getevents", "GetEvents"}) {
    TDeliveryModule module;
    TWsParams params;
    TDispatchState state = Request(name);
    EXPECT_TRUE(DispatchServerMethod(module, params, state)) << name;
    EXPECT_EQ(state.Result, kDispatchOK);
    EXPECT_FALSE(params.GetRecName("Error")->AsBoolean());
    EXPECT_EQ(params.GetRecName("Result")->AsString(),
              "[" + std::string(testing::kDeliveryCatalogue) + "]");
    EXPECT_EQ(params.GetRecName("Result")->ObjectDirection(), odOUT);
  }
  // With no events component the call fails with "Event Not Found" and creates an Error parameter
  // set to true.
  TServerMethodDataModule empty;
  TWsParams params;
  TDispatchState state = Request("getevents");
  EXPECT_FALSE(DispatchServerMethod(empty, params, state));
  EXPECT_EQ(state.Result, "Event Not Found");
  EXPECT_TRUE(params.GetRecName("Error")->AsBoolean());
}

TEST(Dispatcher, WelcomeRefused) {
  {  // GETEVENTS still answers while ForceWelcomeAccess is off; events do not run.
    TDeliveryModule module;
    TWsParams params;
    // Without ForceWelcomeAccess a refused welcome still lets GETEVENTS answer, but events are
    // refused and no handler runs.
    TDispatchState state = Request("GETEVENTS");
    state.WelcomeAccepted = false;
    EXPECT_TRUE(DispatchServerMethod(module, params, state));
    TDispatchState event = Request("ListaEntrega");
    event.WelcomeAccepted = false;
    EXPECT_FALSE(DispatchServerMethod(module, params, event));
    EXPECT_EQ(event.Result, kDispatchWelcomeRefused);
    EXPECT_EQ(module.calls, 0);
  }
  {  // Forced: the message goes into "MessageError" and the status stays.
    TDeliveryModule module;
    TWsParams params;
    // Forced, the refusal also stops GETEVENTS. Because MessageError exists, the text goes there,
    // Error is set and the status stays 200.
    params.CreateParam("Error");
    params.CreateParam("MessageError");
    TDispatchState state = Request("GETEVENTS");
    state.WelcomeAccepted = false;
    state.ForceWelcomeAccess = true;
    EXPECT_FALSE(DispatchServerMethod(module, params, state));
    EXPECT_EQ(state.Result, kDispatchWelcomeRefused);
    EXPECT_TRUE(params.GetRecName("Error")->AsBoolean());
    EXPECT_EQ(params.GetRecName("MessageError")->AsString(), "Invalid welcomemessage...");
    EXPECT_EQ(state.ErrorCode, 200);
  }
  {  // Forced without "MessageError": 500.
    // Without a MessageError parameter the forced refusal answers 500.
    TDeliveryModule module;
    TWsParams params;
    TDispatchState state = Request("ListaEntrega");
    state.WelcomeAccepted = false;
    state.ForceWelcomeAccess = true;
    EXPECT_FALSE(DispatchServerMethod(module, params, state));
    EXPECT_EQ(state.ErrorCode, 500);
  }
}

// A context page answers with its single DefaultHtml line followed by CRLF, status 200 and
// ContextAnswer set.
TEST(Dispatcher, FallsThroughToContexts) {
  TModuleWithContext module;
  TWsParams params;
  TDispatchState state = Request("pagina");
  EXPECT_TRUE(DispatchServerMethod(module, params, state));
  EXPECT_TRUE(state.ContextAnswer);
  EXPECT_EQ(state.ErrorCode, 200);
  EXPECT_EQ(state.Result, "<p>ola</p>\r\n");
}

// An unknown name gives 404 and a non-empty message whether or not the module has contexts.
TEST(Dispatcher, UnknownNamesKeepTheNotFoundAnswer) {
  TModuleWithContext with_context;
  TDeliveryModule without_context;
  for (TServerMethodDataModule* module :
       std::initializer_list<TServerMethodDataModule*>{&with_context, &without_context}) {
    TWsParams params;
    TDispatchState state = Request("NoSuchThing");
    EXPECT_FALSE(DispatchServerMethod(*module, params, state));
    EXPECT_FALSE(state.ContextAnswer);
    EXPECT_EQ(state.ErrorCode, 404);
    EXPECT_FALSE(state.Result.empty());
  }
}

}  // namespace
}  // namespace quitandeiro
