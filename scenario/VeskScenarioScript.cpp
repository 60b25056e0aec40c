// Script files and labels of the scenario player: appending a file (its
// header columns, its labels and the check of every row), removing a file,
// loading the project's file list and clearing the script.
#include "scenario/VeskScenario.h"

#include <cstdio>
#include <cstring>

#include "kernel/VeskResult.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScriptMarks.h"
#include "storage/StorageCreators.h"

namespace {

// Stores the column of a header cell in the position of the same name.
void MatchColumn(ScriptFile::Columns& columns, const std::string& cell, int32_t column)
{
    struct Named {
        const char* name;
        int32_t ScriptFile::Columns::*position;
    };
    static const Named kNames[] = {
        {"%line%", &ScriptFile::Columns::line},         {"%seq%", &ScriptFile::Columns::seq},
        {"%effect%", &ScriptFile::Columns::effect},     {"%music%", &ScriptFile::Columns::music},
        {"%voice%", &ScriptFile::Columns::voice},       {"%cg%", &ScriptFile::Columns::cg},
        {"%bg%", &ScriptFile::Columns::bg},             {"%ov%", &ScriptFile::Columns::ov},
        {"%time%", &ScriptFile::Columns::time},         {"%layer%", &ScriptFile::Columns::layer},
        {"%truename%", &ScriptFile::Columns::truename}, {"%name%", &ScriptFile::Columns::name},
        {"%pageflag%", &ScriptFile::Columns::pageflag}, {"%text%", &ScriptFile::Columns::text},
        {"%comment%", &ScriptFile::Columns::comment},
    };
    for (const Named& named : kNames) {
        if (EqualsIgnoreAsciiCase(cell, named.name))
            columns.*named.position = column;
    }
    char name[32];
    for (int n = 0; n < 10; ++n) {
        std::snprintf(name, sizeof name, "%%st%d_name%%", n);
        if (EqualsIgnoreAsciiCase(cell, name))
            columns.standName[n] = column;
        std::snprintf(name, sizeof name, "%%st%d_face%%", n);
        if (EqualsIgnoreAsciiCase(cell, name))
            columns.standFace[n] = column;
        std::snprintf(name, sizeof name, "%%st%d_pos%%", n);
        if (EqualsIgnoreAsciiCase(cell, name))
            columns.standPos[n] = column;
    }
}

bool RowHasText(const VeskCsvRead& table, int32_t row)
{
    const int32_t count = table.GetColumnCount(row);
    for (int32_t column = 0; column < count; ++column) {
        if (table.GetCellType(column, row) != CSV_CELL_EMPTY)
            return true;
    }
    return false;
}

}  // namespace

// Loads the table from the stream and reads its header in row 0. A file is refused unless it has
// both a seq and a line column. It then registers the file and scans every later row for labels
// and row errors; the first hard error returns VESK_E_FAIL.
HRESULT VeskScenario::AppendFile(IGStream* stream, const char* name)
{
    // A null stream is reported and rejected before any table is made.
    if (stream == nullptr) {
        ReportErrorf("VeskScenario::AppendFile　ストリームが異常です");
        return VESK_E_FAIL;
    }
    ref_ptr<VeskCsvRead> table(new VeskCsvRead());
    if (!table->Load(stream)) {
        // A file the table reader refuses is named, and nothing is kept.
        ReportErrorf("VeskScenario::AppendFile　ファイルの書式が異常です [%s]", name ? name : "");
        return VESK_E_FAIL;
    }

    auto file = std::make_shared<ScriptFile>();
    // The number is taken before the header check, so a file rejected below still uses up a
    // number. ClearScript does not reset the counter, so numbers keep rising across reloads.
    file->number = m_nextFileNumber++;
    file->table = table;
    file->name = name ? name : "";

    // Header cells are matched left to right, so when two cells carry the same name, the later
    // column wins. A position still below zero after this counts as missing.
    const int32_t headerCells = table->GetColumnCount(0);
    for (int32_t column = 0; column < headerCells; ++column)
        MatchColumn(file->columns, table->GetCell(column, 0), column);

    const bool noSeq = file->columns.seq < 0;
    const bool noLine = file->columns.line < 0;
    // Both missing columns are reported before returning, so the author sees every fault in the
    // header at once.
    if (noSeq)
        ReportErrorf("seqは必須です");
    if (noLine)
        ReportErrorf("lineは必須です");
    if (noSeq || noLine)
        return VESK_E_FAIL;

    // The file is registered only once its header has passed.
    m_files[file->number] = file;

    // Every file gets a big label of its own, starting at row 1. For file number 3 it is
    // "__label_3__". Rows before the first '@' or '&' label belong to it, and early '*' labels
    // have a parent.
    LabelInfo implicit;
    char implicitName[32];
    std::snprintf(implicitName, sizeof implicitName, "__label_%d__", file->number);
    implicit.bigName = implicitName;
    implicit.fullName = implicitName;
    implicit.row = 1;
    implicit.line = 0;
    implicit.fileNumber = file->number;
    implicit.kind = SC_LABEL_BIG;
    m_labels[implicit.fullName] = implicit;

    std::string currentBig = implicit.bigName;
    // True while the current big label was opened by '&', so its '*' labels become
    // SC_LABEL_CLOSED_SUB. A '@' label resets it.
    bool closed = false;
    const int32_t seqColumn = file->columns.seq;
    const int32_t lineColumn = file->columns.line;
    const int32_t rows = table->GetRowCount();
    // Row 0 is the header and is skipped.
    for (int32_t i = 1; i < rows; ++i) {
        const std::string seq = table->GetCell(seqColumn, i);
        const std::string line = table->GetCell(lineColumn, i);
        // The first character of the seq cell picks the row kind: '#' is a comment, '@' '&' '*'
        // are labels, '$' is a command, and an empty cell is a plain row. Anything else fails.
        const char first = seq.empty() ? '\0' : seq[0];
        // Comment rows skip the line-number check at the end of the loop as well.
        if (first == '#')
            continue;
        if (first == '@' || first == '&' || first == '*') {
            // This is only reported: the label is still registered on a row whose line cell is
            // empty or the down mark.
            if (line == ScriptMark::kDown || line.empty())
                ReportErrorf("行番号行以外でのラベルは不正です [%d]", i);
            LabelInfo label;
            const std::string rest = seq.substr(1);
            if (first == '*') {
                // currentBig starts as the implicit name. It is empty only after a bare "@" or "&"
                // row, whose rest is "".
                if (currentBig.empty()) {
                    ReportErrorf("不正な小ラベルです [%s]", seq.c_str());
                    return VESK_E_FAIL;
                }
                label.bigName = currentBig;
                label.subName = rest;
                // For example, big label "intro" and row "*a" give "intro.a".
                label.fullName = currentBig + "." + rest;
                label.kind = closed ? SC_LABEL_CLOSED_SUB : SC_LABEL_SUB;
            } else {
                label.bigName = rest;
                label.fullName = rest;
                label.kind = first == '@' ? SC_LABEL_BIG : SC_LABEL_CLOSED;
                currentBig = rest;
                closed = first == '&';
            }
            label.row = i;
            label.line = table->GetCellInt(lineColumn, i);
            label.fileNumber = file->number;
            // The full name is the key of the label's read mark in the
            // global save, where a separator would reach other items of
            // that tree. Such a label is said once and kept, so that the
            // file, the project and jumps to it go on; it just never gets a
            // read mark (MarkLabelRead).
            if (!CDBIsValidKeyName(label.fullName))
                ReportErrorf("ラベル名に区切り文字があります [%s]", seq.c_str());
            // Labels share one map across all loaded files, so the same full name in two files
            // also fails.
            if (m_labels.count(label.fullName) != 0) {
                ReportErrorf("同名のラベルが存在します[%s]", seq.c_str());
                return VESK_E_FAIL;
            }
            m_labels[label.fullName] = label;
        } else if (first != '$' && first != '\0') {
            ReportErrorf("シーケンス行に不正な文字列があります。[%s]", seq.c_str());
            return VESK_E_FAIL;
        }
        // A row with an empty line cell but any non-empty cell fails, whatever its seq kind. A
        // wholly empty row passes.
        if (line.empty() && RowHasText(*table, i)) {
            ReportErrorf("行番号が指定されていません At #%d (%d)", file->number, i);
            return VESK_E_FAIL;
        }
    }
    return S_OK;
}

// Names match regardless of ASCII case. Only the first matching file is removed, together with
// every label carrying its number, the implicit one included. VESK_E_FAIL means nothing matched.
HRESULT VeskScenario::RemoveFile(const char* name)
{
    const std::string wanted = name ? name : "";
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if (!EqualsIgnoreAsciiCase(it->second->name, wanted))
            continue;
        const int32_t number = it->first;
        m_files.erase(it);
        // erase returns the next iterator, so the loop goes on without touching the erased one.
        for (auto label = m_labels.begin(); label != m_labels.end();) {
            if (label->second.fileNumber == number)
                label = m_labels.erase(label);
            else
                ++label;
        }
        return S_OK;
    }
    return VESK_E_FAIL;
}

// The script is cleared first. A project with no tables or no name list therefore loads as an
// empty script with S_OK.
HRESULT VeskScenario::LoadProject(bool macroFiles)
{
    ClearScript();
    IGCDBNode* tables = m_tables.Get();
    if (tables == nullptr)
        return S_OK;
    IGCDBData* item = tables->GetData(macroFiles ? "project/macrofiles" : "project/files");
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING_ARRAY)
        return S_OK;
    auto* names = static_cast<IGCDBDataStringArray*>(item);
    const int32_t count = names->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* entry = names->Get(i);
        const std::string name = entry ? entry : "";
        // For example, the name "ch01" tries "scenario/ch01.csv" and then "scenario/ch01.bcs". A
        // name with neither file is skipped without a report.
        ref_ptr<IGStream> stream = OpenStreamByName(("scenario/" + name + ".csv").c_str());
        if (!stream.IsValid())
            stream = OpenStreamByName(("scenario/" + name + ".bcs").c_str());
        if (!stream.IsValid())
            continue;
        const HRESULT result = AppendFile(stream.Get(), name.c_str());
        // The first failing file stops the load. Files appended before it stay loaded.
        if (FAILED(result))
            return result;
    }
    return S_OK;
}

void VeskScenario::ClearScript()
{
    m_files.clear();
    m_labels.clear();
}

bool VeskScenario::LoadFileTable(VeskCsvRead& table, const char* path)
{
    // A null path gives the bare names ".csv" and ".bcs". The .csv form is always tried first.
    const std::string base = path ? path : "";
    if (table.LoadFile((base + ".csv").c_str()))
        return true;
    return table.LoadFile((base + ".bcs").c_str());
}
