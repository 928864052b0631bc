/*
 * Builds virtual cards as JSON and reads control values back out of a card. Controls go into
 * lines, lines go into other lines as sources or into a card as destinations, and ValuesOf
 * searches the whole tree by control ID. Control and Line apply the caller's `fields` last, so an
 * equal key replaces what they set.
 */
#include "tests/mixer/mixer_fixture.h"

namespace mixertest {

Json Control(const char* type, std::uint32_t id, const Json& fields) {
  Json control = Json::object();
  control["controlType"] = type;
  control["controlId"] = id;
  control.update(fields);
  return control;
}

Json Line(const char* componentType, const Json& controls, const Json& sources,
          const Json& fields) {
  Json line = Json::object();
  line["componentType"] = componentType;
  line["controls"] = controls;
  // No sources means no key at all, while `controls` is written even when empty.
  if (!sources.empty()) line["sources"] = sources;
  line.update(fields);
  return line;
}

Json Card(const Json& destinations, const Json& faults) {
  Json mixer = Json::object();
  mixer["destinations"] = destinations;
  Json card = Json::object();
  card["mixers"] = Json::array({mixer});
  if (!faults.empty()) card["faults"] = faults;
  return card;
}

namespace {

// Depth first, so of two controls with one ID the earlier wins. The pointer lies inside `node` and
// dies with it.
const Json* FindControl(const Json& node, std::uint32_t id) {
  if (node.is_object()) {
    auto found = node.find("controlId");
    if (found != node.end() && found->get<std::uint32_t>() == id && node.contains("controlType")) {
      return &node;
    }
  }
  if (node.is_structured()) {
    for (const Json& child : node) {
      if (const Json* control = FindControl(child, id)) return control;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<std::int32_t> ValuesOf(const Json& card, std::uint32_t id) {
  const Json* control = FindControl(card, id);
  if (control == nullptr || !control->contains("values")) {
    ADD_FAILURE() << "no values saved for control " << id;
    return {};
  }
  std::vector<std::int32_t> values;
  for (const Json& value : (*control)["values"]) {
    // An unsigned 4294901760 comes back as its 32-bit pattern, -65536.
    values.push_back(static_cast<std::int32_t>(value.get<std::int64_t>()));
  }
  return values;
}

}  // namespace mixertest
