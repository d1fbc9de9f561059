/*
 * Sets up the WebKit web context each window uses, and checks ahead of time that its sandbox can
 * run. create_web_context builds a website data manager on the plan's data and cache folders, with
 * a SQLite cookie file, or on WebKit's default places when the plan names no data folder. It turns
 * the sandbox on, mounts the extension folder and the navigation socket into it, and hands the
 * extension its start data as one GVariant. Every download it starts gets its destination from
 * on_decide_destination. sandbox_problem runs bubblewrap once, separately from the context.
 */
#include "web_environment.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "navigation_protocol.hpp"

#ifdef VANTREL_TEST_TRUSTED_CERT
#include "embedded/test_trusted_certificate.hpp"
#endif

namespace shell::gtk {
namespace {

// Downloads are saved without asking, in the download folder under the suggested name, made
// unique with " (2)", " (3)" and so on rather than overwriting an earlier file.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_filename,
                               gpointer /*unused*/) {
  // Falls back to the home folder when no download folder is configured; a failure to create the
  // folder is ignored here.
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path directory = folder != nullptr ? folder : g_get_home_dir();
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  // filename() drops any folder part of the suggested name, so "../x.pdf" is saved as "x.pdf" in
  // `directory`. An empty or missing suggestion becomes "download".
  const std::filesystem::path suggested =
      std::filesystem::path(suggested_filename != nullptr && *suggested_filename != '\0'
                                ? suggested_filename
                                : "download")
          .filename();
  std::filesystem::path target = directory / suggested;
  // For "report.pdf" already present, this tries "report (2).pdf", then "report (3).pdf", and so
  // on. An error from exists counts as absent and ends the loop.
  for (int n = 2; std::filesystem::exists(target, ignored); ++n) {
    target = directory / (suggested.stem().string() + " (" + std::to_string(n) + ")" +
                          suggested.extension().string());
  }
  webkit_download_set_destination(download, target.c_str());
  // TRUE tells WebKit the destination is decided, so no other handler is asked.
  return TRUE;
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                         gpointer /*unused*/) {
  g_signal_connect(download, "decide-destination", signal_callback(&on_decide_destination),
                   nullptr);
}

#ifdef VANTREL_TEST_TRUSTED_CERT
// Test builds load the application from a local server with a self-signed certificate: trust
// exactly that certificate, for exactly the application's host.
void trust_test_certificate(WebKitWebContext* context, const Config& config) {
  const std::string pem(embedded::test_trusted_certificate_text());
  GErrorPtr error;
  auto certificate = GObjectPtr<GTlsCertificate>::adopt(
      g_tls_certificate_new_from_pem(pem.c_str(), -1, error.out()));
  if (certificate) {
    webkit_web_context_allow_tls_certificate_for_host(
        context, certificate.get(), std::string(config.frontend_source.hostname()).c_str());
  }
}
#endif

// The file of a unix socket address ("unix:path=/run/user/1000/dbus-AbC,guid=..."), or empty.
std::string socket_file(const std::string& address) {
  constexpr std::string_view PREFIX = "unix:path=";
  // A starts-with test. A non-path address such as "unix:abstract=..." gives an empty result, so
  // no socket is mounted for it.
  if (address.rfind(PREFIX, 0) != 0) {
    return {};
  }
  const std::string rest = address.substr(PREFIX.size());
  // Cuts at the first comma: "unix:path=/tmp/s,guid=abc" gives "/tmp/s"; with no comma the whole
  // rest is kept.
  return rest.substr(0, rest.find(','));
}

}  // namespace

std::optional<std::string> sandbox_problem() {
  // WebKit itself runs web processes outside the sandbox, whatever the program asks, while this
  // variable is set to anything but "0" (so measured with WebKitGTK 2.50).
  constexpr const char* WEBKIT_SANDBOX_OFF = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
  if (const char* off = g_getenv(WEBKIT_SANDBOX_OFF);
      off != nullptr && std::string_view(off) != "0") {
    return std::string(WEBKIT_SANDBOX_OFF) +
           " is set in the environment, which would turn it off; web pages run only inside it";
  }
  // Unshares every namespace, binds the root read-only and runs `true`; it exits with success only
  // if the namespaces could be made. --die-with-parent stops bwrap if this process ends first.
  const char* argv[] = {"bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
                        "true",  nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GErrorPtr error;
  const gboolean spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, &errors, &status, error.out());
  // Takes ownership of the captured standard error so that it is freed on every return.
  const GLibPtr<gchar, &g_free> owned_errors(errors);
  if (spawned == FALSE) {
    return std::string("bubblewrap (bwrap) could not be started: ") + error.get()->message;
  }
  if (g_spawn_check_wait_status(status, nullptr) != FALSE) {
    return std::nullopt;
  }
  // g_strstrip trims the buffer in place; only the first line of bubblewrap's output is kept in
  // the message.
  std::string said = errors != nullptr ? g_strstrip(errors) : "";
  said = said.substr(0, said.find('\n'));
  return "this system does not let a program make the namespaces it needs (user namespaces "
         "are off, and bubblewrap is not installed setuid); bubblewrap said: " +
         (said.empty() ? std::string("nothing") : said);
}

// `config` is read only in builds that define VANTREL_TEST_TRUSTED_CERT.
GObjectPtr<WebKitWebContext> create_web_context(const WindowPlan& plan,
                                                [[maybe_unused]] const Config& config,
                                                const WebExtensionSetup& extension) {
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  if (plan.data_folder) {
    // A null cache folder leaves the cache in WebKit's default place.
    const char* cache = plan.cache_folder ? plan.cache_folder->c_str() : nullptr;
    data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", plan.data_folder->c_str(), "base-cache-directory", cache, nullptr));
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(data_manager.get());
    const std::string cookie_file = join_folder(*plan.data_folder, "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    data_manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(nullptr));
  }
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // Web processes run in WebKit's bubblewrap sandbox: their own mount namespace, without the
  // user's files. They see the program's extension, and the one socket it talks to the program
  // through, besides what WebKit itself mounts.
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  // TRUE mounts the extension folder read-only. The socket is mounted writable, as connecting to a
  // unix socket needs write permission on it.
  webkit_web_context_add_path_to_sandbox(context.get(), extension.folder.c_str(), TRUE);
  if (const std::string socket = socket_file(extension.navigation_server_address);
      !socket.empty()) {
    webkit_web_context_add_path_to_sandbox(context.get(), socket.c_str(), FALSE);
  }
  webkit_web_context_set_web_extensions_directory(context.get(), extension.folder.c_str());
  // Ties the hand-written format below to the protocol's declared type; "@ay" and "@as" take the
  // key and the start addresses as GVariants already built.
  static_assert(std::string_view(navigation_protocol::INITIALIZATION_TYPE) == "(sxayas)");
  // The pointers borrow from `extension`, which outlives this call.
  std::vector<const char*> start_addresses;
  for (const std::string& address : extension.start_addresses) {
    start_addresses.push_back(address.c_str());
  }
  webkit_web_context_set_web_extensions_initialization_user_data(
      context.get(),
      g_variant_new(
          "(sx@ay@as)", extension.navigation_server_address.c_str(), static_cast<gint64>(getpid()),
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, extension.navigation_key.data(),
                                    extension.navigation_key.size(), 1),
          g_variant_new_strv(start_addresses.data(), static_cast<gssize>(start_addresses.size()))));
  g_signal_connect(context.get(), "download-started", signal_callback(&on_download_started),
                   nullptr);
#ifdef VANTREL_TEST_TRUSTED_CERT
  trust_test_certificate(context.get(), config);
#endif
  return context;
}

}  // namespace shell::gtk
