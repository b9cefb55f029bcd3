// Fuzz target of the resume document's decoding: any bytes found at a
// resume file's path must decode to an empty, foreign, damaged or readable
// document, be compared with a run's identity and be given an action,
// never crash, trip a sanitizer or hang. The decoding reads no file and
// prints nothing, so one process runs many inputs (scripts/fuzz.sh).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extraction/stored_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const decoded_document d = decode_resume_document(text);
    run_identity run;
    run.casefile_md5 = "0123456789abcdef0123456789abcdef";
    run.tables_md5 = "fedcba9876543210fedcba9876543210";
    run.options = Json::Value(Json::objectValue);
    run.options["-w"] = 0.1;
    run.options["--strat-sampling"] = true;
    const bool differs = d.kind == decoded_document::document && !identity_differences(d, run).empty();
    for (bool regular : {false, true}) decide_stored_action(d, regular, differs);
    return 0;
}
