/*
 * Serves one HTTP request from its request line to its written answer. HandleRequest builds a
 * TPipeline whose Run filters the request line (static files, parent-folder sequences, unknown
 * methods, favicon), decodes parameters, routes to a server method class, creates its module and
 * authenticates. Answer then dispatches the event and writes the body as JSON, a binary parameter
 * stream, compressed data or an error text. The handled field set by Run keeps Answer from
 * running, and when Answer sets it, the final body write is skipped. InstallRequestPipeline binds
 * the handler and two authentication hooks that keep per-connection state in the connection's
 * attachment.
 */
#include "service/request_pipeline.h"

#include <exception>

#include "events/event_execution.h"
#include "pooler/dispatcher.h"
#include "service/authentication.h"
#include "service/parse_multipart.h"
#include "service/request_decoding.h"
#include "service/server_utils.h"
#include "service/service_pooler.h"
#include "service/static_files.h"
#include "wire/compression.h"
#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// What a connection keeps between its requests for the authentication layer.
struct TConnectionAuth {
  // Lives across the requests of one connection: the header and authentication hooks fill it, and
  // authentication in Run reads it.
  std::unique_ptr<TRestAuthRequest> Request;
};

// The connection's authentication state, created on first use.
std::shared_ptr<TConnectionAuth> AttachedAuth(const THttpConnection& connection) {
  // The cast does no type check, so the attachment is read as a TConnectionAuth whatever it holds.
  auto state = std::static_pointer_cast<TConnectionAuth>(connection.Attachment);
  if (!state) {
    state = std::make_shared<TConnectionAuth>();
    connection.Attachment = state;
  }
  return state;
}

// This body is written at once for asynchronous execution, before the dispatch runs.
constexpr std::string_view kAssyncAnswer =
    "{\"status\":\"OK\", \"assyncmsg\":\"AssyncCommand Executed\"}";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Run checks the raw request line, so the removal of these sequences from the command cannot hide
// them.
bool ContainsParentSequence(std::string_view text) {
  return text.find("../") != std::string_view::npos || text.find("..\\") != std::string_view::npos;
}

// Removes every occurrence of word, ignoring ASCII letter case.
std::string RemoveAllNoCase(std::string_view text, std::string_view word) {
  const std::string lower_text = LowerAscii(text);
  const std::string lower_word = LowerAscii(word);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = lower_text.find(lower_word, pos);
    if (hit == std::string::npos) break;
    out.append(text.substr(pos, hit - pos));
    pos = hit + word.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string RemoveAll(std::string text, std::string_view word) {
  // The search is case-sensitive and restarts from the start after each erase.
  for (std::size_t pos; (pos = text.find(word)) != std::string::npos;) text.erase(pos, word.size());
  return text;
}

bool ParamIsTrue(const TWsParams& params, std::string_view name) {
  const TJSONParam* p = params.GetRecName(name);
  // An absent or null parameter, or one whose text cannot be read, counts as false. The text "1"
  // counts as true besides what TextIsTrue accepts.
  if (p == nullptr || p->IsNull()) return false;
  try {
    return TextIsTrue(p->AsString()) || p->AsString() == "1";
  } catch (const Exception&) {
    return false;
  }
}

// The pooler's hook calls, serialised by its lock unless MultiCORE is on.
void CallHook(TRESTServicePooler& pooler, const TRESTServicePooler::TLastRequest& hook,
              const std::string& text) {
  if (!hook) return;
  // An empty hook is skipped. With MultiCORE on, hooks run without the lock and may run at the
  // same time.
  if (pooler.MultiCORE) {
    hook(text);
  } else {
    std::lock_guard lock(pooler.HookLock());
    hook(text);
  }
}

void AddCorsHeaders(const TRESTServicePooler& pooler, THttpResponse& response) {
  if (!pooler.CORS) return;
  // With no custom lines, a wildcard origin is sent. Each custom line is split at its first "="
  // into name and value, so a value may itself contain "="; lines without "=" are skipped.
  if (pooler.CORS_CustomHeaders.empty()) {
    response.CustomHeaders.push_back({"Access-Control-Allow-Origin", "*"});
    return;
  }
  for (const std::string& line : pooler.CORS_CustomHeaders) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    response.CustomHeaders.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
}

void SetTextBody(THttpResponse& response, int status, std::string body) {
  response.StatusCode = status;
  response.Body = std::move(body);
  // The stream is reset so the text body is sent instead of any stream set earlier.
  response.BodyStream.reset();
}

// The state of one request, released when HandleRequest returns.
struct TPipeline {
  // The references must outlive the pipeline; HandleRequest keeps it on its stack for one request.
  TPipeline(TRESTServicePooler& p, const THttpConnection& c, THttpRequest& q, THttpResponse& r)
      : pooler(p), connection(c), request(q), response(r) {}

  TRESTServicePooler& pooler;
  const THttpConnection& connection;
  THttpRequest& request;
  THttpResponse& response;

  TRequestState state;
  TDispatchState dispatch;
  std::string answer;
  std::string error_text;
  // True when DefaultBaseContext was put in front of the command.
  bool compare_context = false;
  bool token_request = false;
  std::string token;
  bool class_chosen = false;
  TServerMethodClass method_class;
  std::unique_ptr<TServerMethodDataModule> module;
  bool handled = false;  // a script or static file wrote the answer
  bool assync = false;

  // Creates the list on first use, so code after decoding always has one, even when no source
  // added a parameter.
  TWsParams& Params() {
    if (!state.Params) state.Params = std::make_unique<TWsParams>();
    return *state.Params;
  }

  void Run();
  bool Route();
  void Answer();
};

// The routing slots are settled in three steps before they are checked. With data routes and no
// BaseServer or DataUrl, BaseServer takes ServerEvent. With a server context and an empty
// BaseServer, ServerEvent moves into BaseServer. Without a context, a BaseServer naming a known
// route moves into DataUrl. A BaseServer that differs from the context, or, without a context,
// from ServerEvent, gives 400 "Invalid Server Context".
bool TPipeline::Route() {
  TRestUriOptions& uri = state.UriOptions;
  const bool has_routes = !pooler.DataRouteList().Empty();
  const std::string& context = pooler.ServerContext();
  if (has_routes && uri.BaseServer().empty() && uri.DataUrl().empty())
    uri.SetBaseServer(uri.ServerEvent());
  if (!context.empty() && uri.BaseServer().empty() && !uri.ServerEvent().empty()) {
    uri.SetBaseServer(uri.ServerEvent());
    uri.SetServerEvent("");
  }
  if (has_routes && context.empty() && pooler.DataRouteList().RouteExists(uri.BaseServer())) {
    uri.SetDataUrl(uri.BaseServer());
    uri.SetBaseServer("");
  }
  if ((!context.empty() && uri.BaseServer() != context) ||
      (context.empty() && !uri.BaseServer().empty() && uri.BaseServer() != uri.ServerEvent())) {
    dispatch.ErrorCode = 400;
    dispatch.Result = TServerUtils::Result2JSON("-5", "Invalid Server Context");
    return false;
  }
  if (has_routes) {
    // The class is looked up by BaseServer when that slot carries the route, otherwise by DataUrl;
    // an unknown name gives 400 "Invalid Data Context".
    const bool by_base =
        (!uri.BaseServer().empty() && uri.DataUrl().empty() && !context.empty()) ||
        (context.empty() && !uri.BaseServer().empty() && uri.BaseServer() != uri.ServerEvent());
    const TServerMethodClass* cls =
        pooler.DataRouteList().GetServerMethodClass(by_base ? uri.BaseServer() : uri.DataUrl());
    if (cls == nullptr) {
      dispatch.ErrorCode = 400;
      dispatch.Result = TServerUtils::Result2JSON("-5", "Invalid Data Context");
      return false;
    }
    method_class = *cls;
  } else if ((uri.BaseServer() == context &&
              (uri.DataUrl().empty() || uri.DataUrl() == uri.ServerEvent())) ||
             (context.empty() && !uri.ServerEvent().empty() &&
              uri.BaseServer() == uri.ServerEvent())) {
    method_class = pooler.ServerMethodClass();
  }
  if (!method_class.Assigned()) {
    // A 400 already set keeps its message; any other failure to find a class becomes 401.
    if (dispatch.ErrorCode != 400) {
      dispatch.ErrorCode = 401;
      dispatch.Result = TServerUtils::Result2JSON("-5", "Server Methods Cannot Assigned");
    }
    return false;
  }
  class_chosen = true;
  return true;
}

void TPipeline::Run() {
  AddCorsHeaders(pooler, response);
  const std::string raw_line(TrimText(request.RawRequestLine));
  // Parent-folder sequences are removed before the static-file check, and the raw line stays for
  // the traversal check that follows.
  std::string command = RemoveParentFolderSequences(raw_line);

  if (StartsWithNoCase(command, "GET") && StaticFilePreCheck(pooler, command, request, response)) {
    handled = true;
    return;
  }
  if (pooler.PathTraversalRaiseError && ContainsParentSequence(raw_line)) {
    SetTextBody(response, 404, std::string(kUrlNotFound));
    handled = true;
    return;
  }
  // The version words are removed wherever they appear, case-sensitively, leaving the method and
  // path.
  for (std::string_view version : {" HTTP/1.0", " HTTP/1.1", " HTTP/2.0", " HTTP/2.1"})
    command = RemoveAll(std::move(command), version);
  state.RequestHeaderList.push_back(command);

  const std::string upper = UpperAscii(command);
  // Prefixes are enough: "DELE" and "PATC" stand for DELETE and PATCH, and anything else is left
  // to the HTTP layer's default answer.
  const bool known = upper.starts_with("GET") || upper.starts_with("POST") ||
                     upper.starts_with("PUT") || upper.starts_with("DELE") ||
                     upper.starts_with("PATC");
  if (!known) {
    handled = true;  // the HTTP layer's default answer, with the CORS headers
    return;
  }
  state.RequestType = upper.starts_with("POST")   ? rtPost
                      : upper.starts_with("PUT")  ? rtPut
                      : upper.starts_with("DELE") ? rtDelete
                      : upper.starts_with("PATC") ? rtPatch
                                                  : rtGet;
  const std::string uri_clean = RemoveParentFolderSequences(request.URI);
  if (uri_clean == "/favicon.ico") {
    handled = true;
    return;
  }

  // Parameters.
  TDecodeSettings settings;
  settings.Encoding = pooler.Encoding;
  settings.HasServerContext = !pooler.ServerContext().empty();
  // Headers are scanned before the method word is cut, as the decoding requires.
  ScanRequestHeaders(request, uri_clean, settings, state);
  // Only the first method word found in this order is removed, with all its occurrences and case
  // ignored: "POST /srv/m" becomes "/srv/m".
  for (std::string_view word : {"GET ", "POST ", "PUT ", "DELETE ", "PATCH "}) {
    if (LowerAscii(command).find(LowerAscii(word)) != std::string::npos) {
      command = RemoveAllNoCase(command, word);
      break;
    }
  }
  // Example: with DefaultBaseContext "/api", a command of "/" becomes "/api", and "/srv/m" becomes
  // "/api/srv/m" with compare_context set.
  if (!pooler.DefaultBaseContext.empty()) {
    if (command == "/") {
      command = pooler.DefaultBaseContext;
    } else if (!StartsWithNoCase(command, pooler.DefaultBaseContext)) {
      command = pooler.DefaultBaseContext + command;
      compare_context = true;
    }
  }
  // Example: with a server context and data routes, the depth is 1 + 1 + 1 = 3.
  state.ParamsCount =
      1 + (pooler.ServerContext().empty() ? 0 : 1) + (pooler.DataRouteList().Empty() ? 0 : 1);
  TServerUtils::ParseRESTURL(command, pooler.Encoding, state.UriOptions, state.Params, state.Mark,
                             state.ParamsCount);
  const std::string url_event_name = state.UriOptions.EventName();
  DecodeRequestSources(request, uri_clean, settings, state);
  TWsParams& params = Params();

  // Routing.
  token_request = false;
  // When routing fails, handled stays false, so Answer still runs and writes the status left in
  // dispatch.
  if (!Route()) return;

  // Instance, authentication and welcome.
  if (const TJSONParam* p = params.GetRecName("wswelcomemessage"))
    state.Flags.WelcomeMessage = Base64ToText(p->AsString());
  if (const TJSONParam* p = params.GetRecName("wsaccesstag"))
    state.Flags.AccessTag = Base64ToText(p->AsString());
  module = method_class.Create();
  const TRestUriOptions& uri = state.UriOptions;
  const std::string ip_version = request.IPVersion == "6" ? "ipv6" : "ipv4";
  module->SetClientWelcomeMessage(state.Flags.WelcomeMessage);
  module->SetClientInfo(request.PeerIP, ip_version, request.UserAgent, uri.ServerEvent(),
                        uri.EventName(), request.PeerPort);

  const auto& auth = pooler.AuthenticationOptions();
  // Only the Basic, Bearer and Token options run authentication here.
  if (auth &&
      (auth->AuthorizationOption() == rstAOBasic || auth->AuthorizationOption() == rstAOBearer ||
       auth->AuthorizationOption() == rstAOToken)) {
    TAuthRequestInfo info;
    info.EventName = UpperAscii(uri.EventName());
    info.ServerEvent = uri.ServerEvent();
    info.CompareContext = compare_context;
    info.RequestType = state.RequestType;
    info.WelcomeMessage = state.Flags.WelcomeMessage;
    info.AccessTag = state.Flags.AccessTag;
    // When no hook has attached state to the connection, a null request is passed on.
    const auto attachment = std::static_pointer_cast<TConnectionAuth>(connection.Attachment);
    const TAuthOutcome outcome = AuthenticateRequest(
        *auth, *module, request, attachment ? attachment->Request.get() : nullptr, info, params);
    // A rejection is answered in plain text with the outcome's status and realm, and handled keeps
    // Answer from running.
    if (!outcome.Accepted) {
      SetTextBody(response, outcome.StatusCode, outcome.ErrorMessage);
      response.ContentType = "text/plain";
      response.AuthRealm = outcome.AuthRealm;
      handled = true;
      return;
    }
    token_request = outcome.TokenRequest;
    token = outcome.Token;
  }

  // Welcome access starts accepted; the module's hook may clear it and write the reason into
  // error_text.
  dispatch.WelcomeAccepted = true;
  if (state.Flags.ConnectionDefs) {
    dispatch.ConnectionDefs = std::make_shared<TConnectionDefs>();
    dispatch.ConnectionDefs->LoadFromJSON(*state.Flags.ConnectionDefs);
  }
  if (module->OnWelcomeMessage)
    module->OnWelcomeMessage(state.Flags.WelcomeMessage, state.Flags.AccessTag,
                             dispatch.ConnectionDefs, dispatch.WelcomeAccepted,
                             dispatch.ContentType, error_text);
}

// Only a chosen class and a live module lead to a dispatch; otherwise only the status and result
// already in dispatch are written.
void TPipeline::Answer() {
  TRestUriOptions& uri = state.UriOptions;
  TWsParams& params = Params();
  if (class_chosen && module) {
    // With no event name from the URL parse, the cleaned URI is taken as the name and split at its
    // first "/" into server event and event name.
    if (uri.EventName().empty()) {
      const std::string uri_clean(TrimText(RemoveParentFolderSequences(request.URI)));
      if (!uri_clean.empty()) {
        uri.SetEventName(uri_clean);
        const std::string name = uri.EventName();
        if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
          uri.SetServerEvent(name.substr(0, slash));
          uri.SetEventName(name.substr(slash + 1));
        }
      }
    }
    response.ContentType = "application/json";
    // With neither name set, the default page is answered as HTML.
    if (uri.EventName().empty() && uri.ServerEvent().empty()) {
      AnswerDefaultPage(pooler, response);
      answer = response.Body;
      dispatch.ErrorCode = 200;
      dispatch.ContentType = "text/html";
    } else {
      response.ContentEncoding = pooler.Encoding == esUtf8 ? "utf-8" : "ansi";
      // An async flag already set stays; otherwise the flag or the "wsassyncexec" parameter
      // decides.
      if (!assync) assync = state.Flags.AssyncExec || ParamIsTrue(params, "wsassyncexec");
      const bool use_cript = state.Flags.UseCript || ParamIsTrue(params, "wsusecript");
      // The fixed async answer is sent now, compressed when asked, before the dispatch; the body
      // write at the end is then skipped.
      if (assync) {
        std::string body(kAssyncAnswer);
        if (state.Flags.DataCompression) {
          const auto compressed = CompressText(body);
          response.Body = std::string(compressed->Bytes());
        } else {
          response.Body = std::move(body);
        }
        response.StatusCode = 200;
        response.WriteNow();
      }
      const bool binary = state.Flags.BinaryRequest || ParamIsTrue(params, "binaryRequest");
      params.SetCriptOptions(use_cript, pooler.CriptOptions.Key());
      // A token request answers with the token as pure JSON and dispatches no method.
      if (token_request) {
        dispatch.Result = token;
        dispatch.JsonMode = jmPureJSON;
        dispatch.ErrorCode = 200;
      } else {
        dispatch.EventName = uri.EventName();
        dispatch.ServerEvent = uri.ServerEvent();
        dispatch.PeerIP = request.PeerIP;
        dispatch.EncodeStrings = state.Flags.EncodeStrings;
        dispatch.AccessTag = state.Flags.AccessTag;
        dispatch.RequestType = state.RequestType;
        dispatch.Mark = state.Mark;
        dispatch.RequestHeader = state.RequestHeaderList;
        dispatch.Binary = binary;
        dispatch.Metadata = state.Flags.MetadataRequest || ParamIsTrue(params, "MetadataRequest");
        dispatch.BinaryCompatible =
            state.Flags.BinaryCompatibleMode || ParamIsTrue(params, "BinaryCompatibleMode");
        dispatch.CompareContext = compare_context;
        dispatch.ForceWelcomeAccess = pooler.ForceWelcomeAccess;
        const bool done = DispatchServerMethod(*module, params, dispatch);
        // The dispatch may rewrite the event and server-event names, so they are copied back into
        // the URI options.
        uri.SetEventName(dispatch.EventName);
        uri.SetServerEvent(dispatch.ServerEvent);
        // When the dispatch did not handle the event, or answered as "application/php", a script
        // or static file may answer instead, unless the request is async or has a context answer.
        if (!(done && LowerAscii(dispatch.ContentType) != "application/php") && !assync &&
            !dispatch.ContextAnswer) {
          const std::string command = RemoveParentFolderSequences(request.RawRequestLine);
          if (ScriptAnswered(pooler, request, response) ||
              StaticFileFallback(pooler, command, request, response))
            handled = true;
        }
      }
      // The binary choice, from the flag or the parameter, is kept for the body write below.
      state.Flags.BinaryRequest = binary;
    }
  }

  // The header list and the module are released before the answer is written.
  state.RequestHeaderList.clear();
  module.reset();
  if (assync || handled) return;

  const std::string charset = pooler.Encoding == esUtf8 ? "utf-8" : "ansi";
  response.CharSet = charset;
  if (!dispatch.ContentType.empty()) response.ContentType = dispatch.ContentType;
  const bool binary = state.Flags.BinaryRequest;
  // A context answer is written as it stands, stream or text, with no envelope and no compression.
  if (dispatch.ContextAnswer) {
    response.StatusCode = dispatch.ErrorCode;
    if (dispatch.ContextStream) {
      response.BodyStream = std::move(dispatch.ContextStream);
      response.BodyStream->Rewind();
    } else {
      response.Body = dispatch.Result;
    }
    answer = dispatch.Result;
    return;
  }

  // A welcome refused by the hook counts as failed only when it left an error text.
  const bool welcome_ok = dispatch.WelcomeAccepted || error_text.empty();
  if (!uri.EventName().empty()) {
    std::string result = dispatch.Result;
    if (dispatch.JsonMode == jmPureJSON) {
      // In pure JSON mode, an empty result with an accepted welcome becomes "{}".
      if (TrimText(result).empty() && dispatch.WelcomeAccepted)
        answer = "{}";
      else
        answer = welcome_ok ? result : EscapeJSONText(error_text);
    } else {
      const std::string_view r = result;
      // A result counts as structured when it holds a brace pair or a bracket pair anywhere. Any
      // other non-empty text is quoted unless it already starts and ends with a quote: abc becomes
      // "abc".
      const bool structured = (r.find('{') != r.npos && r.find('}') != r.npos) ||
                              (r.find('[') != r.npos && r.find(']') != r.npos);
      if (!TrimText(r).empty() && !structured) {
        if (welcome_ok) {
          if (!(r.size() >= 2 && r.front() == '"' && r.back() == '"'))
            result = "\"" + result + "\"";
        } else {
          result = EscapeJSONText(error_text);
        }
      }
      // A binary answer keeps the result unwrapped and forces status 200.
      if (binary) {
        answer = result;
        dispatch.ErrorCode = 200;
      } else if (welcome_ok) {
        answer = BuildEventAnswer(result, jmEnvelope, params, true);
      } else {
        answer = EscapeJSONText(error_text);
      }
    }
  }
  response.StatusCode = dispatch.ErrorCode;

  std::unique_ptr<TMemoryStream> payload;
  // The binary payload is the parameter list saved with its output parameters. For a token
  // request, it is a list whose only output parameter is "token".
  if (binary) {
    TWsParams* out = &params;
    TWsParams token_list;
    if (token_request) {
      token_list.CreateParam("token", answer).SetObjectDirection(odOUT);
      out = &token_list;
    }
    payload = std::make_unique<TMemoryStream>();
    out->SaveToStream(*payload, twspxt_OUT);
  }
  if (state.Flags.DataCompression) {
    std::unique_ptr<TMemoryStream> compressed;
    if (payload) {
      CompressStreamCopy(*payload, compressed);
    } else {
      compressed = CompressText(answer);
    }
    // Only a 200 answer carries the compressed body. For any other status, the body is cleared and
    // the escaped answer goes into the reason text instead.
    if (response.StatusCode == 200) {
      response.Body.clear();
      response.BodyStream = std::move(compressed);
    } else {
      response.Body.clear();
      response.ReasonText = EscapeJSONText(answer);
    }
  } else if (payload) {
    response.BodyStream = std::move(payload);
  } else {
    response.Body = answer;
  }
}

}  // namespace

void HandleRequest(TRESTServicePooler& pooler, const THttpConnection& connection,
                   THttpRequest& request, THttpResponse& response) {
  TPipeline pipeline(pooler, connection, request, response);
  try {
    pipeline.Run();
    // The last-request hook gets the user agent and the request line, and only for requests that
    // Run did not handle.
    if (!pipeline.handled) {
      CallHook(pooler, pooler.OnLastRequest, request.UserAgent + "\r\n" + request.RawRequestLine);
      pipeline.Answer();
    }
  } catch (const EMultipartError& e) {
    // Multipart-limit and parameter-stream errors answer 400 and any other standard exception 500;
    // the module is released before the error text is written.
    pipeline.module.reset();
    SetTextBody(response, 400, e.what());
  } catch (const EReadError& e) {
    pipeline.module.reset();
    SetTextBody(response, 400, e.what());
  } catch (const std::exception& e) {
    pipeline.module.reset();
    SetTextBody(response, 500, e.what());
  }
  // When Answer set handled, the last-response hook is not called either.
  if (!pipeline.handled) CallHook(pooler, pooler.OnLastResponse, pipeline.answer);
}

void InstallRequestPipeline(TRESTServicePooler& pooler) {
  // The lambdas hold the pooler by reference, so it must outlive every connection they serve.
  pooler.RequestHandler = [&pooler](const THttpConnection& connection, THttpRequest& request,
                                    THttpResponse& response) {
    HandleRequest(pooler, connection, request, response);
  };
  pooler.HeadersHook = [&pooler](const THttpConnection& connection,
                                 std::vector<THttpHeader>& headers) {
    const auto& auth = pooler.AuthenticationOptions();
    // Without authentication options, the hook does nothing; otherwise the connection's state is
    // created on its first use.
    if (!auth) return;
    const auto state = AttachedAuth(connection);
    HeadersAvailableHook(*auth, headers, state->Request);
  };
  pooler.AuthenticationHook = [&pooler](const THttpConnection& connection,
                                        std::string_view auth_type, std::string_view auth_data,
                                        bool& handled) {
    const auto& auth = pooler.AuthenticationOptions();
    if (!auth) return;
    const auto state = AttachedAuth(connection);
    AuthenticationHeaderHook(*auth, auth_type, auth_data, state->Request, handled);
  };
}

}  // namespace quitandeiro
