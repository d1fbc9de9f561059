#include "json_mode.hpp"

#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <utility>

#include "decision.hpp"
#include "url/url.hpp"

namespace navcheck {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Writes a flat object as {"key": value, "key": value}. Invalid UTF-8 cannot reach here from the
// parser (hrefs are ASCII), but it is replaced rather than thrown on, to be safe.
std::string serialize_line(const ordered_json& object) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    if (!first) {
      out += ", ";
    }
    first = false;
    out += json(key).dump();
    out += ": ";
    out += value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  out += '}';
  return out;
}

std::string error_line(std::string_view reason) {
  return serialize_line(ordered_json{{"error", reason}});
}

ordered_json components(const url::Url& parsed) {
  ordered_json out;
  out["href"] = parsed.href();
  out["origin"] = parsed.origin().serialize();
  out["protocol"] = parsed.protocol();
  out["username"] = parsed.username();
  out["password"] = parsed.password();
  out["host"] = parsed.host();
  out["hostname"] = parsed.hostname();
  out["port"] = parsed.port();
  out["pathname"] = parsed.pathname();
  out["search"] = parsed.search();
  out["hash"] = parsed.hash();
  out["decision"] = vantrel::to_string(guard_decision(parsed));
  return out;
}

}  // namespace

std::string answer_json_line(std::string_view line) {
  // The parser rejects text that is not UTF-8, so such lines land here too.
  const json request = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) {
    return error_line("not JSON");
  }
  if (!request.is_object()) {
    return error_line("not an object");
  }
  const auto input = request.find("input");
  if (input == request.end() || !input->is_string()) {
    return error_line("input is missing or not a string");
  }
  // NOTE: a missing "base" counts as null.
  const auto base_field = request.find("base");
  std::optional<url::Url> base;
  if (base_field != request.end() && !base_field->is_null()) {
    if (!base_field->is_string()) {
      return error_line("base is neither null nor a string");
    }
    auto parsed_base = url::parse(base_field->get_ref<const std::string&>());
    if (!parsed_base) {
      return serialize_line(ordered_json{{"failure", true}});
    }
    base = std::move(parsed_base).value();
  }

  const auto parsed = url::parse(input->get_ref<const std::string&>(), base ? &*base : nullptr);
  if (!parsed) {
    return serialize_line(ordered_json{{"failure", true}});
  }
  return serialize_line(components(*parsed));
}

void run_json_mode(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    out << answer_json_line(line) << '\n' << std::flush;
  }
}

}  // namespace navcheck
