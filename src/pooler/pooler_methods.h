// The pooler methods: reserved method names through which clients reach a database pooler of
// the request's data module and its driver.
#pragma once

#include <string>
#include <string_view>

#include "module/data_module.h"
#include "pooler/dispatcher.h"
#include "wire/params.h"

namespace quitandeiro {

// Runs the pooler method named by method (already upper-cased). Returns false when the name is
// not a pooler method; otherwise sets handled to the method's result and fills the status text
// and, for EchoPooler, the error code.
bool RunPoolerMethod(TServerMethodDataModule& module, const std::string& method, TWsParams& params,
                     TDispatchState& state, bool& handled);

// True for the reserved names the dispatcher serves before any event (upper-cased or not):
// the pooler methods and GETEVENTS.
bool IsReservedMethodName(std::string_view name);

// The visible pooler or server-event names, "TMD.Name" joined with "|".
std::string VisiblePoolerList(const TServerMethodDataModule& module, const std::string& access_tag);
std::string VisibleServerEventsList(const TServerMethodDataModule& module,
                                    const std::string& access_tag);

}  // namespace quitandeiro
