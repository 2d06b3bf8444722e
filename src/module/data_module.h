// The base of the per-request server data module: every request is served by a fresh instance
// of one class derived from TServerMethodDataModule, which holds the request's components, the
// calling client's data and the hooks the request pipeline calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "module/component.h"
#include "wire/enums.h"
#include "wire/params.h"

namespace quitandeiro {

// Defined by the layers that raise the hooks taking them.
class TConnectionDefs;
class TRestAuthTokenParam;
class TRestServerAuthOptionParams;
class TMassiveDatasetBuffer;
class TDataSet;

// Data of the calling client.
class TRestClientInfo {
 public:
  const std::string& ip() const { return ip_; }
  const std::string& ipVersion() const { return ip_version_; }
  const std::string& UserAgent() const { return user_agent_; }
  const std::string& BaseRequest() const { return base_request_; }
  const std::string& Request() const { return request_; }
  const std::string& Token() const { return token_; }
  int port() const { return port_; }

  // ip, ipVersion and UserAgent are stored trimmed, the others as given.
  void SetClientInfo(std::string_view ip, std::string_view ip_version, std::string_view user_agent,
                     std::string_view base_request, std::string_view request, int port);
  void SetToken(std::string token) { token_ = std::move(token); }

 private:
  std::string ip_ = "0.0.0.0";
  std::string ip_version_;
  std::string user_agent_ = "Undefined";
  std::string base_request_;
  std::string request_;
  std::string token_;
  int port_ = 0;
};

class TServerMethodDataModule {
 public:
  // Hook types.
  using TReplyEvent = std::function<void(TWsParams& Params, std::string& Result)>;
  using TWelcomeMessage = std::function<void(
      const std::string& Welcomemsg, const std::string& AccessTag,
      std::shared_ptr<TConnectionDefs>& ConnectionDefs, bool& Accept, std::string& ContentType,
      std::string& ErrorMessage)>;
  using TUserBasicAuth = std::function<void(
      const std::string& Welcomemsg, const std::string& AccessTag, const std::string& Username,
      const std::string& Password, TWsParams& Params, int& ErrorCode, std::string& ErrorMessage,
      bool& Accept)>;
  using TUserTokenAuth = std::function<void(
      const std::string& Welcomemsg, const std::string& AccessTag, TWsParams& Params,
      TRestAuthTokenParam& AuthOptions, int& ErrorCode, std::string& ErrorMessage,
      std::string& TokenID, bool& Accept)>;
  using TMassiveProcess = std::function<void(TMassiveDatasetBuffer& MassiveDataset, bool& Ignore)>;
  using TMassiveEvent = std::function<void(TMassiveDatasetBuffer& MassiveDataset)>;
  using TMassiveLineProcess =
      std::function<void(TMassiveDatasetBuffer& MassiveDataset, TDataSet& Dataset)>;

  TServerMethodDataModule();
  virtual ~TServerMethodDataModule();
  TServerMethodDataModule(const TServerMethodDataModule&) = delete;
  TServerMethodDataModule& operator=(const TServerMethodDataModule&) = delete;

  // The class name of the derived module, as clients write it before "." and a component name.
  virtual std::string_view ClassName() const { return "TServerMethodDataModule"; }

  const std::string& ClientWelcomeMessage() const { return client_welcome_message_; }
  void SetClientWelcomeMessage(std::string value) { client_welcome_message_ = std::move(value); }
  const TRestClientInfo& ClientInfo() const { return client_info_; }
  TRestClientInfo& ClientInfo() { return client_info_; }
  void SetClientInfo(std::string_view ip, std::string_view ip_version, std::string_view user_agent,
                     std::string_view base_request, std::string_view request, int port) {
    client_info_.SetClientInfo(ip, ip_version, user_agent, base_request, request, port);
  }

  TEncodeSelect Encoding = esUtf8;
  // Absent unless a module sets it; the pipeline does not.
  std::shared_ptr<TRestServerAuthOptionParams> ServerAuthOptions;

  TReplyEvent OnReplyEvent;
  TWelcomeMessage OnWelcomeMessage;
  TUserBasicAuth OnUserBasicAuth;
  TUserTokenAuth OnUserTokenAuth;
  TUserTokenAuth OnGetToken;
  TMassiveProcess OnMassiveProcess;
  TMassiveEvent OnMassiveBegin;
  TMassiveEvent OnMassiveAfterStartTransaction;
  TMassiveEvent OnMassiveAfterBeforeCommit;
  TMassiveEvent OnMassiveAfterAfterCommit;
  TMassiveEvent OnMassiveEnd;
  TMassiveLineProcess OnAfterMassiveLineProcess;

  // The components in creation order.
  const std::vector<TComponent*>& Components() const { return order_; }
  // The first component of that name (ASCII letter case ignored), or none.
  TComponent* FindComponent(std::string_view name) const;

  // Creates a component owned by the module, appended to the component order.
  template <typename T, typename... Args>
  T& CreateComponent(std::string name, Args&&... args) {
    static_assert(std::is_base_of_v<TComponent, T>, "components derive from TComponent");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    component->SetName(std::move(name));
    T& ref = *component;
    order_.push_back(component.get());
    owned_.push_back(std::move(component));
    return ref;
  }

 private:
  std::string client_welcome_message_;
  TRestClientInfo client_info_;
  std::vector<TComponent*> order_;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

// A server-method class: its name and how to make an instance. Only descendants of
// TServerMethodDataModule can be described.
class TServerMethodClass {
 public:
  using Factory = std::function<std::unique_ptr<TServerMethodDataModule>()>;

  TServerMethodClass() = default;

  template <typename T>
  static TServerMethodClass Of(std::string class_name) {
    static_assert(std::is_base_of_v<TServerMethodDataModule, T>,
                  "a server-method class must descend from TServerMethodDataModule");
    return TServerMethodClass(std::move(class_name), [] { return std::make_unique<T>(); });
  }

  bool Assigned() const { return static_cast<bool>(factory_); }
  const std::string& ClassName() const { return class_name_; }
  // A new instance with no owner; throws Exception when no class is assigned.
  std::unique_ptr<TServerMethodDataModule> Create() const;

 private:
  TServerMethodClass(std::string class_name, Factory factory)
      : class_name_(std::move(class_name)), factory_(std::move(factory)) {}

  std::string class_name_;
  Factory factory_;
};

}  // namespace quitandeiro
