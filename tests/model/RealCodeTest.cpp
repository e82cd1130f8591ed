// A handful of places in real code: FPC's fcl-json and Lazarus' LCL, as Debian
// installs their sources, each a question whose answer was looked up by hand.
#include "tests/model/Places.h"

#include "model/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace model;
using namespace model_testing;

namespace {

// Both folders are fixed absolute paths with the version in them, so another installed version
// counts as absent and its test skips. Every file named in a case below is joined to one of these
// roots.
const std::string Json = "/usr/share/fpcsrc/3.2.2/packages/fcl-json/src";
const std::string Lcl = "/usr/lib/lazarus/2.2.6/lcl";

// The error_code overload is used because the plain one throws on some failures. Here a path that
// is missing or can't be read simply gives false, and the caller skips its test.
bool Have(const std::string& dir)
{
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

// In At and in the pattern half of Target, a bar stands just before the name that is meant. The
// text around it picks one occurrence out of many.
struct TRealCase {
    const char* File;   // below the workspace folder
    const char* At;
    const char* Target; // "file|pattern", the file below the workspace folder or a full path
};

// Loads one workspace for the root and puts every question to it, so the cases share what was read
// before them.
void CheckDefinitions(const std::string& root, const std::vector<TRealCase>& cases)
{
    TSettings settings;
    settings.Roots = {root};
    // FpcSource keeps its default here. The FreeAndNil case expects an answer in the RTL, which
    // lies outside the root.
    settings.FpcConfig = false;
    TWorkspace workspace(settings);
    workspace.Load();
    for (const TRealCase& c : cases) {
        const TPlace at = PlaceOf(root + "/" + c.File, c.At);
        const std::string target = c.Target;
        // Only the first bar splits file from pattern; a second one stays in the pattern as the
        // place mark. "forms.pp|    |fsModal," gives the file "forms.pp" and the pattern "
        // |fsModal,".
        const size_t bar = target.find('|');
        const std::string file = target.substr(0, bar);
        const TPlace want = PlaceOf(file[0] == '/' ? file : root + "/" + file, target.substr(bar + 1));
        const std::vector<TSpan> got = workspace.Definition(at.Path, at.Line, at.Column);
        // Guards got[0] below. A failed ASSERT returns from this function, so the remaining cases
        // of the list are not tried.
        ASSERT_FALSE(got.empty()) << c.At;
        EXPECT_EQ(Show(got[0]), Show(want)) << c.At;
        EXPECT_EQ(got[0].Path, want.Path) << c.At;
    }
}

TEST(RealCode, FclJsonAcrossItsUnitsAndTheRtl)
{
    if (!Have(Json))
        GTEST_SKIP() << "FPC's sources are not installed (tools/install-deps installs fpc-source)";
    // The two CreateJSON cases differ only in the type of AValue and must reach different
    // overloads, Integer and Int64. The others cover a base class, an enumeration value, an
    // inherited method, a class alias to a type of the same name in another unit, and a routine in
    // an RTL include file.
    CheckDefinitions(Json, {
        {"jsonparser.pp", "TJSONParser = Class(|TBaseJSONReader)", "jsonreader.pp|  |TBaseJSONReader = Class(TObject)"},
        {"jsonparser.pp", "procedure TJSONParser.IntegerValue(const AValue: integer);\nbegin\n  NewValue(|CreateJSON(AValue));",
         "fpjson.pp|Function |CreateJSON(Data : Integer) : TJSONIntegerNumber;"},
        {"jsonparser.pp", "procedure TJSONParser.Int64Value(const AValue: int64);\nbegin\n  NewValue(|CreateJSON(AValue));",
         "fpjson.pp|Function |CreateJSON(Data : Int64) : TJSONInt64Number;"},
        {"jsonparser.pp", "  Pop(|jtArray);", "fpjson.pp|  TJSONtype = (jtUnknown, jtNumber, jtString, jtBoolean, jtNull, |jtArray, jtObject);"},
        {"jsonparser.pp", "    |DoExecute;\n    Result:=FValue;", "jsonreader.pp|    Procedure |DoExecute;"},
        {"jsonparser.pp", "EJSONParser = jsonReader.|EJSONParser;", "jsonreader.pp|  |EJSONParser = Class(EParserError);"},
        {"jsonparser.pp", "      |FreeAndNil(FValue);\n      FStackPos:=0;",
         "/usr/share/fpcsrc/3.2.2/rtl/objpas/sysutils/sysutilh.inc|procedure |FreeAndNil(var obj);"},
    });
}

TEST(RealCode, LazarusFormsThroughTheirIncludeFiles)
{
    if (!Have(Lcl) || !Have("/usr/share/fpcsrc"))
        GTEST_SKIP() << "Lazarus' or FPC's sources are not installed (tools/install-deps installs them)";
    // Most questions are asked from include/customform.inc, which has no unit header of its own.
    // Its names resolve only through the unit that includes it.
    CheckDefinitions(Lcl, {
        {"forms.pp", "  TScrollingWinControl = class(|TCustomControl)", "controls.pp|  |TCustomControl = class(TWinControl)"},
        {"forms.pp", "  TForm = class(|TCustomForm)", "forms.pp|  |TCustomForm = class(TCustomDesignControl)"},
        {"include/customform.inc", "IsMainForm := (Application.|MainForm = Self)", "forms.pp|    property |MainForm: TForm read FMainForm;"},
        {"include/customform.inc", "(Self.|IsParentOf(Application.MainForm))",
         "controls.pp|    function |IsParentOf(AControl: TControl): boolean; virtual;"},
        {"include/customform.inc", "          CloseAction := |caFree\n", "forms.pp|  TCloseAction = (caNone, caHide, |caFree, caMinimize);"},
        {"include/customform.inc", "procedure TCustomForm.Close;\nvar\n  CloseAction: TCloseAction;\n  IsMainForm: Boolean;\nbegin\n  if |fsModal in FFormState then",
         "forms.pp|    |fsModal,             // form is modal"},
    });
}

} // namespace
