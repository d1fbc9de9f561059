#include "shell/config.hpp"

namespace shell {

result::Result<url::Url, url::ParseError> resolve_start_page(std::string_view app_page,
                                                             const url::Url& frontend_source) {
  // The default page name stands for the frontend source itself, so the first request goes to
  // the application address as written ("/"), not to "/index.html".
  if (app_page == "index.html") {
    return frontend_source;
  }
  return url::parse(app_page, &frontend_source);
}

}  // namespace shell
