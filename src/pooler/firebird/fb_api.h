// Owners of the Firebird client's interfaces. Interfaces come back already referenced; commit,
// rollback, detach, close and free release the interface when they succeed, so an owner forgets
// its pointer then (Forget) and otherwise disposes of it in its destructor, ending the object
// the gentle way first (rollback, detach, close) and only releasing the reference if that fails.
// FbException never leaves the access layer: Raise turns it into EFirebirdError.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <utility>

#include "pooler/firebird/fb_error.h"

namespace quitandeiro::fbapi {

// The master interface, its utility interface and the dispatcher (provider), for the process.
class TFbClient {
 public:
  static TFbClient& Instance();

  Firebird::IMaster* Master() const { return master_; }
  Firebird::IUtil* Util() const { return util_; }
  Firebird::IProvider* Provider() const { return provider_; }

 private:
  TFbClient();
  ~TFbClient();
  Firebird::IMaster* master_;
  Firebird::IUtil* util_;
  Firebird::IProvider* provider_;
};

// A status vector with the throwing wrapper around it; disposes of the status when done.
class TFbStatus : public Firebird::ThrowStatusWrapper {
 public:
  TFbStatus() : Firebird::ThrowStatusWrapper(TFbClient::Instance().Master()->getStatus()) {}
  ~TFbStatus() { dispose(); }
  TFbStatus(const TFbStatus&) = delete;
  TFbStatus& operator=(const TFbStatus&) = delete;
};

// Ends an interface that was not closed on the normal path.
void Dispose(Firebird::IAttachment* p) noexcept;
void Dispose(Firebird::ITransaction* p) noexcept;
void Dispose(Firebird::IStatement* p) noexcept;
void Dispose(Firebird::IResultSet* p) noexcept;
void Dispose(Firebird::IBlob* p) noexcept;
void Dispose(Firebird::IMessageMetadata* p) noexcept;
void Dispose(Firebird::IMetadataBuilder* p) noexcept;
void Dispose(Firebird::IXpbBuilder* p) noexcept;

template <class T>
class TFbRef {
 public:
  TFbRef() = default;
  explicit TFbRef(T* p) : p_(p) {}
  TFbRef(TFbRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TFbRef& operator=(TFbRef&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  TFbRef(const TFbRef&) = delete;
  TFbRef& operator=(const TFbRef&) = delete;
  ~TFbRef() { Reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // After a successful commit, rollback, detach, close or free: the interface is gone.
  void Forget() { p_ = nullptr; }
  void Reset() {
    if (p_) Dispose(std::exchange(p_, nullptr));
  }

 private:
  T* p_ = nullptr;
};

// The formatted text and error codes of a Firebird status.
EFirebirdError ToError(const Firebird::IStatus* status);
[[noreturn]] void Raise(const Firebird::FbException& e);

// Codes after which the attachment cannot be used again (lost link, shutdown, killed).
bool IsFatal(const EFirebirdError& e);

// Firebird counts dates from 1858-11-17; the system counts from 1899-12-30.
inline constexpr int kDateOffset = 15018;
inline constexpr std::int64_t kTimeUnitsPerDay = 864000000;  // ISC_TIME units: 1/10000 s

}  // namespace quitandeiro::fbapi
