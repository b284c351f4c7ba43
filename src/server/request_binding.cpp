#include "server/request_binding.h"

#include <stdexcept>

#include "api/install_profile_request_reader.h"
#include "base/text.h"

namespace tovrik::server {
namespace {

constexpr const char* kBindingCategory = "tovrik.RequestBinding";

// The failure reporter of the install route: Debug events, or bad-request
// errors when the switch is on.
class LogOrThrowExceptionHelper {
 public:
  LogOrThrowExceptionHelper(const Logger& log, bool throw_on_bad_request)
      : log_(log), throw_(throw_on_bad_request) {}

  void RequestBodyIOException(const std::string& error) const {
    log_.Write(LogLevel::kDebug, 1,
               "Reading the request body failed with an IOException.", {},
               error);
  }
  void InvalidJsonRequestBody(const std::string& type,
                              const std::string& parameter,
                              const std::string& error) const {
    if (throw_) {
      throw BadRequestError(400, "Failed to read parameter \"" + type + " " +
                                     parameter +
                                     "\" from the request body as JSON.");
    }
    log_.Write(
        LogLevel::kDebug, 2,
        "Failed to read parameter \"{ParameterType} {ParameterName}\" from "
        "the request body as JSON.",
        {type, parameter}, error);
  }
  void ImplicitBodyNotProvided(const std::string& parameter) const {
    if (throw_) {
      throw BadRequestError(
          400, "Implicit body inferred for parameter \"" + parameter +
                   "\" but no body was provided. Did you mean "
                   "to use a Service instead?");
    }
    log_.Write(
        LogLevel::kDebug, 5,
        "Implicit body inferred for parameter \"{ParameterName}\" but no "
        "body was provided. Did you mean to use a Service instead?",
        {parameter}, {});
  }
  void UnexpectedJsonContentType(const std::optional<std::string>& type) const {
    if (throw_) {
      throw BadRequestError(415,
                            "Expected a supported JSON media type but got \"" +
                                type.value_or("") + "\".");
    }
    log_.Write(
        LogLevel::kDebug, 6,
        "Expected a supported JSON media type but got \"{ContentType}\".",
        {type.value_or("(none)")}, {});
  }

 private:
  // Held by reference, so the helper must not outlive the logger. It lives only for one
  // TryResolveBody() call.
  const Logger& log_;
  bool throw_;
};

// The value of the "charset" parameter of a media type, lower-cased.
std::optional<std::string> Charset(const std::string& content_type) {
  size_t pos = 0;
  while ((pos = content_type.find(';', pos)) != std::string::npos) {
    ++pos;
    std::string_view param =
        text::Trim(std::string_view(content_type).substr(pos));
    param = param.substr(0, param.find(';'));
    size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (text::ToLowerInvariant(text::Trim(param.substr(0, eq))) != "charset")
      continue;
    std::string value(text::Trim(param.substr(eq + 1)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return text::ToLowerInvariant(value);
  }
  return std::nullopt;
}

}  // namespace

std::string DecodeBodyCharset(std::string body,
                              const std::optional<std::string>& content_type) {
  std::optional<std::string> charset =
      content_type ? Charset(*content_type) : std::nullopt;
  if (!charset || *charset == "utf-8" || *charset == "utf8") return body;
  if (*charset == "us-ascii" || *charset == "iso-8859-1" ||
      *charset == "latin1") {
    std::string out;
    out.reserve(body.size());
    for (unsigned char c : body) text::AppendUtf8(c, &out);
    return out;
  }
  throw std::invalid_argument("unknown character set '" + *charset + "'");
}

BodyBinding TryResolveBody(const RequestContext& context,
                           const Logger& binding_log,
                           bool throw_on_bad_request) {
  LogOrThrowExceptionHelper reporter(binding_log, throw_on_bad_request);
  BodyBinding binding;
  if (context.has_body) {
    if (!context.content_type || context.content_type->empty()) {
      reporter.UnexpectedJsonContentType(context.content_type);
      binding.refusal = Reply::Empty(415);
      return binding;
    }
    if (context.body_error) {
      reporter.RequestBodyIOException(context.body_error->message);
      binding.refusal = Reply::Empty(context.body_error->status);
      return binding;
    }
    InstallProfileRequestReadResult read = InstallProfileRequestReader::Read(
        DecodeBodyCharset(context.body, context.content_type));
    if (read.outcome == RequestReadOutcome::kJsonError) {
      reporter.InvalidJsonRequestBody("InstallProfileRequest", "request",
                                      read.error);
      binding.refusal = Reply::Empty(400);
      return binding;
    }
    if (read.outcome == RequestReadOutcome::kRequest) {
      binding.request = std::move(read.request);
      return binding;
    }
  }
  reporter.ImplicitBodyNotProvided("request");
  binding.refusal = Reply::Empty(400);
  return binding;
}

void MapGet0(RouteTable& routes, const HostServices& host, std::string pattern,
             ProfileRouteHandler handler) {
  auto profiles = host.profile_options;
  routes.Add(
      {"GET", std::move(pattern), false,
       [profiles, handler = std::move(handler)](const RequestContext& c) {
         return handler(c.route_value.value_or(""), *profiles);
       }});
}

void MapGet1(RouteTable& routes, const HostServices& host, std::string pattern,
             ProfilesHandler handler, Blocking blocking) {
  auto profiles = host.profile_options;
  routes.Add({"GET", std::move(pattern), false,
              [profiles, handler = std::move(handler)](const RequestContext&) {
                return handler(*profiles);
              },
              blocking == Blocking::kMay});
}

void MapPost2(RouteTable& routes, const HostServices& host, std::string pattern,
              ProfileUpdateHandler handler) {
  routes.Add({"POST", std::move(pattern), false,
              [profiles = host.profile_options, logger = host.logger,
               handler = std::move(handler)](const RequestContext& c) {
                return handler(c.route_value.value_or(""), *profiles, logger);
              }});
}

void MapPost3(RouteTable& routes, const HostServices& host, std::string pattern,
              ProfilesUpdateHandler handler) {
  routes.Add({"POST", std::move(pattern), false,
              [profiles = host.profile_options, logger = host.logger,
               handler = std::move(handler)](const RequestContext&) {
                return handler(*profiles, logger);
              }});
}

void MapGet4(RouteTable& routes, const HostServices& /*host*/,
             std::string pattern, PlainHandler handler, Blocking blocking) {
  routes.Add({"GET", std::move(pattern), false,
              [handler = std::move(handler)](const RequestContext&) {
                return handler();
              },
              blocking == Blocking::kMay});
}

void MapPost5(RouteTable& routes, const HostServices& host, std::string pattern,
              InstallHandler handler) {
  Logger binding_log = host.logging->CreateLogger(kBindingCategory);
  routes.Add(
      {"POST", std::move(pattern), true,
       [binding_log, logger = host.logger, sw = host.throw_on_bad_request,
        handler = std::move(handler)](const RequestContext& c) {
         BodyBinding body = TryResolveBody(c, binding_log, sw);
         if (!body.request) return body.refusal;
         return handler(*body.request, logger);
       }});
}

void MapDelete6(RouteTable& routes, const HostServices& host,
                std::string pattern, UninstallHandler handler) {
  routes.Add({"DELETE", std::move(pattern), false,
              [logger = host.logger,
               handler = std::move(handler)](const RequestContext& c) {
                return handler(c.route_value.value_or(""), logger);
              }});
}

}  // namespace tovrik::server
