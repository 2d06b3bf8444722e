// The service pooler as the program configures it: port, authentication, root path, cipher and
// the data module TMD, from the settings.
#pragma once

#include "app/settings.h"
#include "service/service_pooler.h"

namespace quitandeiro {

// Sets every setting of the program's service pooler and installs the request pipeline. The
// pooler stays inactive.
void ConfigureRESTServicePooler(TRESTServicePooler& pooler, const TAppSettings& settings);

// "address:port" for people to read; the address is "*" when every local address is bound.
std::string ListeningText(const TRESTServicePooler& pooler, const TAppSettings& settings);

}  // namespace quitandeiro
