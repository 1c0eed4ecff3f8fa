// The document text commands on any content: save_document then
// open_document gives the bytes back exactly when they are UTF-8, and
// refuses them with the UTF-8 cause otherwise; through the bridge, any text
// the page can send round-trips unchanged.

#include "fuzz_support.h"
#include "storage/document_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::scratch_folder();
  const std::string content(fuzzing::bytes_of(data, size));
  const std::string path = "notes/doc.json";

  auto saved = jottique::save_document(path, content);
  if (!saved) fuzzing::violated("save_document failed: " + saved.error());
  auto opened = jottique::open_document(path);
  if (fuzzing::strictly_utf8(content)) {
    if (!opened) fuzzing::violated("open_document refused UTF-8 text: " + opened.error());
    if (opened.value() != content) fuzzing::violated("open_document gave other text back");
  } else if (opened) {
    fuzzing::violated("open_document accepted bytes that are not UTF-8");
  } else if (opened.error() != "Failed to read file: stream did not contain valid UTF-8") {
    fuzzing::violated("unexpected refusal: " + opened.error());
  }

  // The page's path: the text arrives as a JSON string, so it is UTF-8.
  if (!fuzzing::strictly_utf8(content)) return 0;
  auto save = fuzzing::call_command("save_document", {{"path", "bridge.md"}, {"content", content}});
  if (!save.resolved || !save.resolved->is_null()) fuzzing::violated("save_document through the bridge failed");
  auto open = fuzzing::call_command("open_document", {{"path", "bridge.md"}});
  if (!open.resolved || !open.resolved->is_string() || open.resolved->get<std::string>() != content) {
    fuzzing::violated("open_document through the bridge gave other text back");
  }
  return 0;
}
