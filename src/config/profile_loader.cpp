#include "config/profile_loader.h"

#include <string>

#include "base/text.h"
#include "config/env_loader.h"
#include "config/env_syntax.h"
#include "config/logger_helper.h"
#include "config/settings.h"

namespace tovrik::EnvLoader {
namespace {

constexpr int kMaxProfiles = 100;

bool HasContent(const std::optional<std::string>& value) {
  return value && !value->empty();
}

std::shared_ptr<ProcessProfile> BuildProfile(const std::string& prefix,
                                             std::string name) {
  auto key = [&](const char* suffix) { return prefix + suffix; };
  auto p = std::make_shared<ProcessProfile>();
  p->Name.Set(std::move(name));
  p->Path.Set(Get(key("_PATH"), ""));
  p->Arguments.Set(Get(key("_ARGS")));
  p->WorkingDirectory.Set(Get(key("_WORKDIR")));
  p->KillPattern.Set(Get(key("_KILL_PATTERN")));
  std::optional<std::string> env = Get(key("_ENV"));
  p->EnvironmentVariables.Set(ParseEnvironmentVariables(
      env ? std::optional<std::string_view>(*env) : std::nullopt));
  p->ZipUrl.Set(Get(key("_ZIP_URL")));
  p->ZipExtractPath.Set(Get(key("_ZIP_EXTRACT_PATH")));
  p->ExecutableRelativePath.Set(Get(key("_EXEC_RELATIVE_PATH")));
  p->AutoDownloadOnStartup.Set(GetBool(key("_AUTO_DOWNLOAD"), true));
  p->UseVersionedFolders.Set(GetBool(key("_USE_VERSIONED_FOLDERS"),
                                     Settings::kVersionFolderEnabled.Read()));
  p->VersionRetentionCount.Set(GetInt(key("_VERSION_RETENTION_COUNT"),
                                      Settings::kVersionRetentionCount.Read()));
  p->CurrentVersion.Set(Get(key("_CURRENT_VERSION")));
  p->ZipSha256.Set(Get(key("_ZIP_SHA256")));
  return p;
}

}  // namespace

ProcessProfiles LoadProcessProfiles() {
  Logger logger = LoggerHelper::GetLogger("EnvLoader");
  ProcessProfiles profiles;
  for (int n = 1; n <= kMaxProfiles; ++n) {
    const std::string prefix = "PROCESS_" + std::to_string(n);
    std::optional<std::string> name = Get(prefix + "_NAME");
    bool exists = HasContent(name) && (HasContent(Get(prefix + "_PATH")) ||
                                       HasContent(Get(prefix + "_ZIP_URL")));
    if (!exists) {
      if (n == 1) {
        logger.Warning(
            "No process profiles found in environment, using defaults");
        return GetDefaultProfiles();
      }
      break;
    }
    std::string key = text::ToLowerInvariant(*name);
    profiles.Profiles.Set(std::move(key), BuildProfile(prefix, *name));
    logger.Information("Loaded process profile '{Name}' from environment",
                       *name);
  }
  return profiles;
}

ProcessProfiles GetDefaultProfiles() { return ProcessProfiles{}; }

std::optional<EnvironmentMap> ParseEnvironmentVariables(
    std::optional<std::string_view> text) {
  if (!text || text::IsBlank(*text)) return std::nullopt;
  EnvironmentMap map;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view part = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view()
                                          : rest.substr(semi + 1);
    size_t eq = part.find('=');
    // "A=1;;B=2" gives A and B; the empty part, like one without "=" or starting with it, is
    // skipped.
    if (part.empty() || eq == std::string_view::npos || eq == 0) continue;
    std::string_view key = text::Trim(part.substr(0, eq));
    std::string_view value =
        EnvSyntax::StripQuotes(text::Trim(part.substr(eq + 1)));
    map.Set(std::string(key), std::string(value));
  }
  if (map.empty()) return std::nullopt;
  return map;
}

}  // namespace tovrik::EnvLoader
