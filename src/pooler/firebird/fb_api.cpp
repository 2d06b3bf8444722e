/*
 * Gives the process one set of client interfaces, ends interfaces that their owners did not close
 * on the normal path, and turns Firebird status vectors into EFirebirdError values. Each Dispose
 * overload first tries the interface's own closing call through TryClose and falls back to a bare
 * release when that throws. ToError collects the formatted text and the error codes, and IsFatal
 * looks through those codes to tell a dead attachment from an ordinary error.
 */
#include "pooler/firebird/fb_api.h"

#include <ibase.h>

#include <array>
#include <cstring>

namespace quitandeiro::fbapi {

// A function-local static is built on the first call, and the language makes that first
// construction safe when several threads call at once.
TFbClient& TFbClient::Instance() {
  static TFbClient client;
  return client;
}

TFbClient::TFbClient()
    : master_(Firebird::fb_get_master_interface()),
      util_(master_->getUtilInterface()),
      provider_(master_->getDispatcher()) {}

TFbClient::~TFbClient() {
  provider_->release();
}

namespace {

// Runs one closing call with a throw-away status; false when it failed.
template <class F>
bool TryClose(F&& close) noexcept {
  try {
    TFbStatus status;
    close(&status);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void Dispose(Firebird::IAttachment* p) noexcept {
  // A successful detach already releases the interface, so release runs only when detach threw and
  // the reference would otherwise stay held.
  if (!TryClose([&](TFbStatus* s) { p->detach(s); })) p->release();
}
void Dispose(Firebird::ITransaction* p) noexcept {
  if (!TryClose([&](TFbStatus* s) { p->rollback(s); })) p->release();
}
void Dispose(Firebird::IStatement* p) noexcept {
  if (!TryClose([&](TFbStatus* s) { p->free(s); })) p->release();
}
void Dispose(Firebird::IResultSet* p) noexcept {
  if (!TryClose([&](TFbStatus* s) { p->close(s); })) p->release();
}
void Dispose(Firebird::IBlob* p) noexcept {
  if (!TryClose([&](TFbStatus* s) { p->cancel(s); })) p->release();
}
void Dispose(Firebird::IMessageMetadata* p) noexcept {
  // Metadata has no closing call, so dropping the reference is all there is to do.
  p->release();
}
void Dispose(Firebird::IMetadataBuilder* p) noexcept {
  p->release();
}
void Dispose(Firebird::IXpbBuilder* p) noexcept {
  p->dispose();
}

EFirebirdError ToError(const Firebird::IStatus* status) {
  // formatStatus writes the lines the database would show, joined by line feeds.
  std::array<char, 8192> text{};
  // Passing size minus one keeps the last byte of the zero-filled array as a terminator, even when
  // the text is cut short.
  TFbClient::Instance().Util()->formatStatus(text.data(), static_cast<unsigned>(text.size()) - 1,
                                             const_cast<Firebird::IStatus*>(status));
  std::vector<std::intptr_t> codes;
  const std::intptr_t* v = status->getErrors();
  // The vector is read as tagged entries up to isc_arg_end. For example, {isc_arg_gds, c,
  // isc_arg_string, p, isc_arg_end} advances by 2 and then 2, and keeps only c.
  while (v && *v != isc_arg_end) {
    const std::intptr_t kind = v[0];
    if (kind == isc_arg_gds) codes.push_back(v[1]);
    // isc_arg_cstring carries a length and a pointer; every other argument one value.
    v += kind == isc_arg_cstring ? 3 : 2;
  }
  std::size_t n = std::strlen(text.data());
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  return EFirebirdError(std::string(text.data(), n), std::move(codes));
}

void Raise(const Firebird::FbException& e) {
  throw ToError(e.getStatus());
}

// Returns true as soon as any collected code is on this list, wherever it sits in the chain.
bool IsFatal(const EFirebirdError& e) {
  for (std::intptr_t c : e.Codes()) {
    switch (c) {
      case isc_network_error:
      case isc_net_read_err:
      case isc_net_write_err:
      case isc_conn_lost:
      case isc_lost_db_connection:
      case isc_att_shutdown:
      case isc_shutdown:
      case isc_bad_db_handle:
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace quitandeiro::fbapi
