// A stored resume document decoded and judged from its text alone: what
// it is, what differs from a run's identity, and what the run does with
// it; and the names of the copies kept beside it.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "extraction/resume_document.hpp"
#include "extraction/resume_file.hpp"
#include "extraction/stored_document.hpp"

namespace {

const std::string blocks = R"([{"SIZE":1,"dest_block":"","src_block":"b","sums":[1.0,1.0]}])";
const std::string nets = R"([{"SIZE":1,"dest_net":"","src_net":"m","sums":[1.0,1.0]}])";

run_identity this_run() {
    run_identity id;
    id.casefile_md5 = "case";
    id.tables_md5 = "tables";
    id.options = Json::Value(Json::objectValue);
    id.options["-w"] = 0.1;
    id.options["--strat-sampling"] = true;
    return id;
}

// A document as this program writes it, with the given members changed
// (null removes one) before it is signed.
std::string document(const Json::Value& changes = Json::Value(Json::objectValue), bool sign = true) {
    // Starts from this_run's identity, so an unchanged document differs from the run in nothing;
    // the nwalks of 10 is the value replaced_nwalks edits.
    const run_identity id = this_run();
    Json::Value d(Json::objectValue);
    d["casefile_md5"] = id.casefile_md5;
    d["tables_md5"] = id.tables_md5;
    d["run_options"] = id.options;
    d["format_version"] = resume_format_version;
    d["nwalks"] = 10;
    // The checksum of the two arrays under master m; the arrays themselves enter the text only
    // after signing, so they are guarded by this entry rather than by run_md5 directly.
    d["results_md5"][std::string("m")] = results_checksum(blocks, nets);
    // Changes are applied before signing, so a changed member is signed like any other and the
    // document stays sound unless the change itself breaks a check.
    for (const std::string& key : changes.getMemberNames()) {
        if (changes[key].isNull())
            d.removeMember(key);
        else
            d[key] = changes[key];
    }
    // A member removed through the changes is signed as this null value, the same way one never
    // written would be.
    const Json::Value none;
    auto of = [&](const char* key) -> const Json::Value& { return d.isMember(key) ? d[key] : none; };
    // With sign false no run_md5 is written; the decoder reports such a document, carrying
    // tables_md5, as damaged with "no checksum".
    if (sign)
        d["run_md5"] = document_checksum(of("casefile_md5"), of("run_options"), of("tables_md5"), of("seed_counter"),
                                         of("nwalks"), of("nhops"), of("accuracy"), of("results_md5"),
                                         of("format_version"));
    std::string text = json_text(d);
    // Splices the results into the text just after the opening brace, so the two arrays keep
    // exactly the text of blocks and nets.
    text.insert(1, "\"block_results\":{\"m\":" + blocks + "},\"net_results\":{\"m\":" + nets + "},");
    return text + "\n";
}

// The totals changed by hand after the document was signed.
std::string replaced_nwalks(std::string text) {
    // The replacement has the same length as the found text, eleven characters, so only the total
    // changes and run_md5 no longer matches; text without that exact spelling is returned as it
    // is.
    const std::size_t at = text.find("\"nwalks\":10");
    return at == std::string::npos ? text : text.replace(at, 11, "\"nwalks\":11");
}

Json::Value changed(const char* key, const Json::Value& value) {
    Json::Value c(Json::objectValue);
    c[key] = value;
    return c;
}

} // namespace

TEST(StoredDocument, DecodesWhatTheTextIs) {
    struct row {
        const char* name;
        std::string text;
        decoded_document::kind_t kind;
        const char* damage;  // a part of the reason, for damaged ones
    };
    const std::string sound = document();
    // Valid JSON that is not a document, such as an array or an object of other members, is
    // foreign, while JSON that is broken or cut off is damaged.
    const row rows[] = {
        {"nothing", "", decoded_document::empty, ""},
        {"the user's array", "[1, 2]\n", decoded_document::foreign, ""},
        {"the user's object", "{\"notes\": 1}", decoded_document::foreign, ""},
        {"cut short", sound.substr(0, sound.size() / 2), decoded_document::damaged, "cut short"},
        {"not JSON", "{\"casefile_md5\": x}", decoded_document::damaged, "not well-formed"},
        {"sound", sound, decoded_document::document, ""},
        {"totals edited", replaced_nwalks(sound), decoded_document::damaged, "\"run_md5\" does not match"},
        {"tables without checksum", document(Json::Value(Json::objectValue), false), decoded_document::damaged,
         "no checksum"},
    };
    for (const row& r : rows) {
        const decoded_document d = decode_resume_document(r.text);
        EXPECT_EQ(d.kind, r.kind) << r.name;
        // Each reason only has to contain its expected part, such as "cut short".
        EXPECT_NE(d.damage.find(r.damage), std::string::npos) << r.name << ": " << d.damage;
    }
    // The spliced arrays come back per master with their text intact and are kept out of the
    // members.
    const decoded_document d = decode_resume_document(sound);
    ASSERT_EQ(d.masters.count("m"), 1u);
    EXPECT_FALSE(d.masters.at("m").damaged);
    EXPECT_EQ(d.masters.at("m").blocks, blocks);
    EXPECT_FALSE(d.members.isMember("block_results"));
}

TEST(StoredDocument, AMasterWhoseArraysDoNotMatchItsChecksumIsDamagedAlone) {
    Json::Value sums(Json::objectValue);
    sums["m"] = "0123";
    // The "0123" is signed along with everything else, so the document as a whole stays sound and
    // only master m, whose arrays no longer match, is marked damaged.
    const decoded_document d = decode_resume_document(document(changed("results_md5", sums)));
    ASSERT_EQ(d.kind, decoded_document::document);
    EXPECT_TRUE(d.masters.at("m").damaged);
}

TEST(StoredDocument, NamesEveryDifferenceFromTheRun) {
    struct row {
        const char* name;
        Json::Value changes;
        std::vector<std::string> differences;
    };
    // Differs from the run in two options: -w is 0.2 instead of 0.1, and --strat-sampling is
    // missing where the run has true.
    Json::Value other_options = this_run().options;
    other_options["-w"] = 0.2;
    other_options.removeMember("--strat-sampling");
    // Removing format_version makes this the older document of the row named for format 1, which
    // lacks --strat-sampling.
    Json::Value older = changed("format_version", Json::Value());
    older["run_options"] = this_run().options;
    older["run_options"].removeMember("--strat-sampling");
    const row rows[] = {
        {"the same", Json::Value(Json::objectValue), {}},
        {"other geometry", changed("casefile_md5", "other"), {"the geometry text"}},
        {"other tables", changed("tables_md5", "other"), {"the transition tables (their content)"}},
        {"other options", changed("run_options", other_options),
         {"option \"--strat-sampling\" (stored none, now true)", "option \"-w\" (stored 0.2"}},
        // An option added since format 1 is not stored there: the master's
        // own checks judge what it changes.
        {"format 1 without a later option", older, {}},
        {"newer format", changed("format_version", resume_format_version + 1), {"its format"}},
    };
    for (const row& r : rows) {
        const decoded_document d = decode_resume_document(document(r.changes));
        ASSERT_EQ(d.kind, decoded_document::document) << r.name;
        const std::vector<std::string> found = identity_differences(d, this_run());
        ASSERT_EQ(found.size(), r.differences.size()) << r.name;
        // Only the start of each difference is fixed, so "option \"-w\" (stored 0.2" leaves the
        // rest of that line free. The differences must also come in the row's order.
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i].find(r.differences[i]), 0u) << r.name << ": " << found[i];
    }
    // Without the options and tables of its walks nothing can be checked.
    Json::Value bare = changed("run_options", Json::Value());
    bare["tables_md5"] = Json::Value();
    bare["run_md5"] = Json::Value();
    bare["results_md5"] = Json::Value();
    // Unsigned yet decoded as a document, unlike the unsigned row above, because tables_md5 is
    // gone as well.
    const decoded_document d = decode_resume_document(document(bare, false));
    ASSERT_EQ(d.kind, decoded_document::document);
    EXPECT_FALSE(identity_differences(d, this_run()).empty());
}

TEST(StoredDocument, KeepsEveryStoredWalkAndNeverReplacesTheUsersFiles) {
    using k = decoded_document;
    using a = stored_action;
    struct row {
        k::kind_t kind;
        bool regular;
        bool differs;
        a action;
    };
    // For example, a damaged regular file is set aside before a fresh start. A non-regular one is
    // left alone, except a document that matches the run, which is resumed either way.
    const row rows[] = {
        {k::empty, true, false, a::start_afresh},         {k::empty, false, false, a::start_afresh_leave_alone},
        {k::foreign, true, false, a::start_afresh_leave_alone},
        {k::damaged, true, false, a::set_aside_then_start}, {k::damaged, false, false, a::start_afresh_leave_alone},
        {k::document, true, false, a::resume},            {k::document, false, false, a::resume},
        {k::document, true, true, a::keep_then_start_afresh},
        {k::document, false, true, a::start_afresh_leave_alone},
    };
    for (const row& r : rows) {
        // Only the kind is set: the decision reads the kind and the two flags, nothing stored in
        // the document.
        decoded_document d;
        d.kind = r.kind;
        EXPECT_EQ(decide_stored_action(d, r.regular, r.differs), r.action) << r.kind << r.regular << r.differs;
    }
}

TEST(KeptCopyName, FitsTheNameLimitAndTellsLongNamesApart) {
    EXPECT_EQ(kept_copy_name("dir/.case.json", "replaced", 3), "dir/.case.json.replaced-3");
    // The names differ only in the letter just before ".json", so shortening them by cutting off
    // that letter would make them equal.
    const std::string a = "/tmp/." + std::string(240, 'n') + "a.json", b = "/tmp/." + std::string(240, 'n') + "b.json";
    for (std::size_t reserve : {std::size_t{0}, std::size_t{4}}) {
        const std::string ka = kept_copy_name(a, "replaced", 12, reserve), kb = kept_copy_name(b, "replaced", 12, reserve);
        // Only the last path part is measured, since NAME_MAX limits a single name and not the
        // whole path.
        const std::string name = ka.substr(ka.rfind('/') + 1);
        // The name plus the reserve must fit, so a reserve of 4 leaves room for four more
        // characters.
        EXPECT_LE(name.size() + reserve, std::size_t{NAME_MAX}) << name;
        EXPECT_NE(ka, kb);
        // However the name is shortened, the ".json" ending and the numbered suffix are kept in
        // full.
        EXPECT_NE(name.find(".json.replaced-12"), std::string::npos) << name;
    }
}
