/*
 * Builds card backends from JSON, taken from a file or from the built-in document. For a file the
 * text is read, parsed and turned into a Card, and the parsed document then goes into the CardFile
 * handed to the backend. A std::exception from any of these steps is reported and answered with a
 * backend over an empty Card, so the caller still gets an object.
 */
#include "platform/virtual/virtual_backend.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/virtual/builtin_card.h"
#include "platform/virtual/card_backend.h"
#include "platform/virtual/card_reader.h"

namespace platform::virtualcard {

namespace {

// nlohmann's messages start with an exception tag ("[json.exception.parse_error.101] ").
std::string WithoutTag(const std::string& message) {
  // "[json.exception.parse_error.101] parse error" becomes "parse error"; a message without "] "
  // is kept whole.
  if (message.starts_with("[json.exception.")) {
    const auto end = message.find("] ");
    if (end != std::string::npos) return message.substr(end + 2);
  }
  return message;
}

}  // namespace

std::unique_ptr<platform::Backend> CreateFromFile(const std::filesystem::path& cardFile,
                                                  std::shared_ptr<Clock> clock) {
  std::string problem;
  try {
    std::ifstream in(cardFile, std::ios::binary);
    if (!in) throw CardError("cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(text.str());
    // ReadCard has to run before the next line, which moves the document away.
    Card card = ReadCard(document, cardFile.parent_path());
    return std::make_unique<CardBackend>(std::move(card), CardFile(cardFile, std::move(document)),
                                         std::move(clock));
  } catch (const nlohmann::ordered_json::exception& e) {
    // This handler must come before the std::exception one, which would match as well and keep the
    // tag.
    problem = WithoutTag(e.what());
  } catch (const std::exception& e) {
    problem = e.what();
  }
  std::cerr << "velmora: virtual sound card file " << cardFile << ": " << problem
            << " (the card offers no devices)" << std::endl;
  return std::make_unique<CardBackend>(Card{}, std::nullopt, std::move(clock));
}

std::unique_ptr<platform::Backend> CreateBuiltIn(std::shared_ptr<Clock> clock) {
  return std::make_unique<CardBackend>(ReadCard(BuiltInCardJson(), {}), std::nullopt,
                                       std::move(clock));
}

}  // namespace platform::virtualcard
