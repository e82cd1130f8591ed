// The table of positions: for each question the model answers, cases in the fixture
// workspace with the answer a Pascal programmer expects, written by hand from the
// code. The test prints right/total for each question with the cases it gets wrong,
// and fails when a question falls below the floor set from what the model gets right.
#include "tests/model/Places.h"

#include "model/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace model;
using namespace model_testing;

namespace {

// The questions of the table. They are keys of ordered maps, so their order here is the order of
// the rows in the report. A new question also needs a name in QueryName, a branch in Check and an
// entry in Floors, whose at() throws for a question it lacks.
enum class TQuery { Definition, Declaration, Implementation, References, Hover, Completion, Members, Signature, Rename };

// Gives the label of a row in the printed table. The longest ones take 19 characters and the
// column has 24, so a new label has to stay within that for the numbers to line up.
const char* QueryName(TQuery q)
{
    switch (q) {
    case TQuery::Definition: return "definition";
    case TQuery::Declaration: return "declaration";
    case TQuery::Implementation: return "implementation";
    case TQuery::References: return "references";
    case TQuery::Hover: return "hover";
    case TQuery::Completion: return "completion in scope";
    case TQuery::Members: return "members after a dot";
    case TQuery::Signature: return "signature help";
    case TQuery::Rename: return "rename";
    }
    // Reached only by a value outside the enumeration; an empty text rather than null, as the
    // result goes to a %s.
    return "";
}

// A case: the question asked at a place, and what answers it.
//   Definition, Declaration, Implementation: "File|pattern" of the first answer, then
//     more places that must be among the answers; "none" for no answer.
//   References: every place, the declaration's own included ("File|pattern").
//   Hover: "unit:Name", "container:Name", "text:part of the declaration", "doc:part".
//   Completion, Members: "+Label" must be offered, "-Label" must not.
//   Signature: "count:N" overloads, "active:N" parameter, "label:start of the active one".
//   Rename: "new:Name" then "edits:N" and "files:N", or "refused:part of the message".
struct TCase {
    // Picks the branch of Check that reads Expect, and the tally the case counts in.
    TQuery Query;
    // Relative to the fixture folder; Check puts the folder before it, so "fpc:" has no meaning
    // here, unlike in Expect.
    const char* File;
    // A pattern for PlaceOf, which must fit the file exactly once, blanks and case included. A
    // name that stands on several like lines is told apart by taking in the lines after it with
    // "\n", as in "|Drawn: Integer;\n\n  // Draws". Without a "|" the question is asked at the
    // pattern's first character.
    const char* At;
    // Its first entry has a role of its own for some questions: the first answer or "none" for
    // Definition, Declaration and Implementation, "new:" for Rename. Check reads it by index
    // there, so it must be present. For the other questions the order has no bearing on the
    // verdict.
    std::vector<std::string> Expect;
    // Names the case in the report when its answer is wrong; nothing is decided by it.
    const char* About;
    // True for a case that depends on FPC's sources. Such a case is skipped without being counted
    // when they are not installed. It stands last and has a default, so the other rows can leave
    // it out.
    bool NeedsFpc = false;
};

// Gives the one table, built at the first call and kept until the program ends, so the reference
// stays good for as long as a test runs.
const std::vector<TCase>& Cases()
{
    using Q = TQuery;
    // Rows are grouped by question for the reader; the tally goes by Query, so a row may stand
    // anywhere. A row rests on the fixture files as they are: changing a line that a pattern
    // quotes, or adding a second one like it, makes PlaceOf fail the test, and adding a use of a
    // name changes the set a References row must list in full. The counts of edits and files in
    // Rename rows depend on the fixtures in the same way.
    static const std::vector<TCase> cases = {
        // Definition -------------------------------------------------------------
        {Q::Definition, "src/Drawing.pas", "TLayers = specialize TDictionary<|TGroup>;",
         {"src/Shapes.pas|  |TGroup = class(TShape)"}, "a type of another unit"},
        {Q::Definition, "src/Drawing.pas", "TLayers = specialize |TDictionary<TGroup>;",
         {"src/Collections.pas|generic |TDictionary<TValue> = class"}, "a generic type"},
        {Q::Definition, "src/Drawing.pas", "      |Shape := Group.Shapes[I];",
         {"src/Drawing.pas|    |Shape: TShape;\n  begin\n    for I := 0 to Group"}, "a local of a nested routine"},
        {Q::Definition, "src/Drawing.pas", "        Inc(|Drawn);",
         {"src/Drawing.pas|  |Drawn: Integer;\n\n  // Draws"}, "the outer routine's local"},
        {Q::Definition, "src/Drawing.pas", "Shape.Draw(|FCanvas);", {"src/Drawing.pas|    |FCanvas: TCanvas;"},
         "a field of the method's class"},
        {Q::Definition, "src/Drawing.pas", "for I := 0 to Group.|Shapes.Count - 1 do\n    begin\n      Shape",
         {"src/Shapes.pas|property |Shapes: TShapeList"}, "a property of a parameter's type"},
        {Q::Definition, "src/Drawing.pas", "for I := 0 to Group.Shapes.|Count - 1 do\n    begin\n      Shape",
         {"src/Collections.pas|    property |Count: Integer read FCount;\n    property OwnsItems"},
         "a member of a specialized generic"},
        {Q::Definition, "src/Drawing.pas", "if not Shape.|Visible then",
         {"src/Shapes.pas|property |Visible: Boolean"}, "an element got by a default property"},
        {Q::Definition, "src/Drawing.pas", "Shape.|Draw(FCanvas);",
         {"src/Shapes.pas|procedure |Draw(ACanvas: TCanvas); virtual; abstract;"}, "a virtual method"},
        {Q::Definition, "src/Drawing.pas", "        if |Items[J].IsAt(P) then",
         {"src/Collections.pas|property |Items[Index: Integer]: T"}, "a member named inside with"},
        {Q::Definition, "src/Drawing.pas", "if Items[J].|IsAt(P) then",
         {"src/Helpers.pas|function |IsAt(const P: TVec2): Boolean;"}, "a class helper's method"},
        {Q::Definition, "src/Drawing.pas", "Far := |Distance(Sun.Origin, House.Bounds);",
         {"src/Geometry.pas|function |Distance(const P: TVec2; const Box: TBox): TCoord; overload;"},
         "an overload told by its argument types"},
        {Q::Definition, "src/Drawing.pas", "Far, |Distance(0, 0, 300, 60));",
         {"src/Geometry.pas|function |Distance(AX, AY, BX, BY: TCoord): TCoord; overload;"},
         "an overload told by its argument count"},
        {Q::Definition, "src/Geometry.pas", "Result := |Distance(Vec(AX, AY), Vec(BX, BY));",
         {"src/Geometry.pas|function |Distance(const A, B: TVec2): TCoord; overload;"},
         "an overload from its own unit's implementation"},
        {Q::Definition, "src/Drawing.pas", "Roof.|AddPoint(80, 200);",
         {"src/Shapes.pas|procedure |AddPoint(X, Y: TCoord); overload;"}, "an overloaded method by count"},
        {Q::Definition, "src/Drawing.pas", "Roof.|AddPoint(Vec(160, 120));",
         {"src/Shapes.pas|procedure |AddPoint(const P: TVec2); overload;"}, "an overloaded method by type"},
        {Q::Definition, "src/Drawing.pas", "    procedure |Render;", {"src/Drawing.pas|procedure TDrawing.|Render;"},
         "a method's head goes to its body"},
        {Q::Definition, "src/Drawing.pas", "procedure TDrawing.|Render;", {"src/Drawing.pas|    procedure |Render;"},
         "a method's body goes to its head"},
        {Q::Definition, "src/Geometry.pas", "function |Vec(AX, AY: TCoord): TVec2;\nfunction BoxOf",
         {"src/Geometry.pas|function |Vec(AX, AY: TCoord): TVec2;\nbegin"}, "an interface head goes to its body"},
        {Q::Definition, "src/Geometry.pas", "  L := |Length;",
         {"src/Geometry.pas|    function |Length: TCoord;\n    function Normalized"}, "a record's own method"},
        {Q::Definition, "src/Geometry.pas", "      if |X < Result.Left then",
         {"src/Geometry.pas|    |X, Y: TCoord;\n    /// The length"}, "a field of a with-statement's record"},
        {Q::Definition, "src/Geometry.pas", "      if X < Result.|Left then",
         {"src/Geometry.pas|    |Left, Top, Right, Bottom: TCoord;"}, "a field of Result"},
        {Q::Definition, "src/Canvas.pas", "    MoveTo(Vec(|Left, Top));",
         {"src/Geometry.pas|    |Left, Top, Right, Bottom: TCoord;"}, "with on a parameter of another unit's type"},
        {Q::Definition, "src/Canvas.pas", "  begin\n    |MoveTo(Vec(Left, Top));",
         {"src/Canvas.pas|    procedure |MoveTo(const P: TVec2);\n    procedure LineTo(const P: TVec2);\n    /// Draws"},
         "a method of Self inside with"},
        {Q::Definition, "src/Canvas.pas", "  FColor := |clBlack;", {"inc/palette.inc|  |clBlack = TColor($000000);"},
         "a constant of an include file"},
        {Q::Definition, "src/canvastext.inc", "  |Emit(Format('text", {"src/Canvas.pas|    procedure |Emit(const Command: string);"},
         "from inside an include file"},
        {Q::Definition, "src/Shapes.pas", "Result := inherited |HitTest(P);",
         {"src/Shapes.pas|function |HitTest(const P: TVec2): THitResult; virtual;"}, "inherited"},
        {Q::Definition, "src/Shapes.pas", "function HitTest(const P: TVec2): |THitResult; virtual;",
         {"src/Shapes.pas|      |THitResult = (hrNone, hrBorder, hrInside);"}, "a nested type"},
        {Q::Definition, "src/Shapes.pas", "    Result := |hrInside\n  else\n    Result := hrNone;",
         {"src/Shapes.pas|(hrNone, hrBorder, |hrInside)"}, "a value of a nested enumeration"},
        {Q::Definition, "src/Shapes.pas", "Result := ShapeClasses[Kind].|Create(AName);",
         {"src/Shapes.pas|    constructor |Create(const AName: string); virtual;"}, "a constructor through a class reference"},
        {Q::Definition, "src/Inventory.pas", "FItems := |TList<Integer>.Create;",
         {"src/Collections.pas|generic |TList<T> = class"}, "a generic in Delphi's dialect"},
        {Q::Definition, "src/Inventory.pas", "      Quantity := |Quantity + Item.Quantity;",
         {"src/Inventory.pas|    |Quantity: Integer; // pieces in stock"}, "with on an array's element"},
        {Q::Definition, "src/Inventory.pas", "Result := FRecords[At].Quantity >= |Quantity;",
         {"src/Inventory.pas|function TStock.Take(const Code: string; |Quantity: Integer): Boolean;"},
         "a parameter of the outer routine"},
        {Q::Definition, "Viewer.lpr", "Describe('total'), |Describe(2)",
         {"src/Inventory.pas|function |Describe(Quantity: Integer): string; overload;"}, "an overload for an integer"},
        {Q::Definition, "Viewer.lpr", "|Describe('total'), Describe(2)",
         {"src/Inventory.pas|function |Describe(const Text: string): string; overload;"}, "an overload for a text"},
        {Q::Definition, "Viewer.lpr", "WriteLn(|Describe(Stock.Find('C1'))",
         {"src/Inventory.pas|function |Describe(const Item: TStockItem): string; overload;"},
         "an overload for a record a method gives"},
        {Q::Definition, "Viewer.lpr", "  Hit: |TShape;", {"src/Shapes.pas|  |TShape = class(TPersistent)"},
         "a used unit's type, not an unused unit's of the same name"},
        {Q::Definition, "Viewer.lpr", "      WriteLn(|Line);", {"Viewer.lpr|  |Line: string;"}, "a program's variable"},
        {Q::Definition, "src/Drawing.pas", "Sun.Origin.|ToString", {"src/Helpers.pas|    function |ToString: string;"},
         "a record helper's method"},
        {Q::Definition, "src/Drawing.pas", "if Far.|Rounded > MaxCoordinate then",
         {"src/Helpers.pas|    function |Rounded: Int64;"}, "a type helper's method"},
        {Q::Definition, "src/Drawing.pas", "Far := specialize |Biggest<TCoord>(Far,",
         {"src/Drawing.pas|generic function |Biggest<T>(const A, B: T): T;\n\nfunction"}, "a generic function"},
        {Q::Definition, "src/Drawing.pas", "  Classes, Geometry, |Canvas, Shapes, Collections;",
         {"src/Canvas.pas|unit |Canvas;"}, "a unit in a uses clause"},
        {Q::Definition, "src/Drawing.pas", "        |RenderGroup(TGroup(Shape), Depth + 1)",
         {"src/Drawing.pas|  procedure |RenderGroup(Group: TGroup; Depth: Integer);"}, "a nested routine calling itself"},
        {Q::Definition, "src/Drawing.pas", "      Radius := |Radius * 1.0;",
         {"src/Shapes.pas|    property |Radius: TCoord read FRadius write SetRadius;"}, "with on a cast"},
        {Q::Definition, "src/Shapes.pas", "  D := Distance(P, |Origin);",
         {"src/Shapes.pas|    property |Origin: TVec2 read FOrigin write SetOrigin;"}, "an ancestor's property"},
        {Q::Definition, "src/Shapes.pas", "  ACanvas.|Color := Color;\n  ACanvas.Ellipse",
         {"src/Canvas.pas|    property |Color: TColor read GetColor write SetColor;\n  end;\n\nfunction"},
         "a class's property, not its interface's"},
        {Q::Definition, "src/Shapes.pas", "Result := FShapes.First.|Bounds;",
         {"src/Shapes.pas|    function |Bounds: TBox; virtual; abstract;"}, "a member of a generic's result"},
        {Q::Definition, "src/Shapes.pas", "    Result.|Union(FShapes[I].Bounds);",
         {"src/Geometry.pas|    procedure |Union(const Other: TBox);"}, "a record method of Result"},
        {Q::Definition, "src/Collections.pas", "FItems: array of T;\n    FCount: Integer;\n    FOwnsItems: Boolean;\n    function GetItem(Index: Integer): |T;",
         {"src/Collections.pas|generic TList<|T> = class"}, "a generic parameter"},
        {Q::Definition, "Viewer.lpr", "Doc.FindAt(Geometry.|Vec(300, 60))",
         {"src/Geometry.pas|function |Vec(AX, AY: TCoord): TVec2;\nfunction BoxOf"}, "a unit-qualified name"},
        {Q::Definition, "src/Collections.pas", "  ECollection = class(|Exception);",
         {"fpc:rtl/objpas/sysutils/sysutilh.inc|   |Exception = class(TObject)"}, "SysUtils' Exception", true},
        {Q::Definition, "src/Shapes.pas", "  TShape = class(|TPersistent)",
         {"fpc:rtl/objpas/classes/classesh.inc|  |TPersistent = class(TObject,IFPObserved)"}, "Classes' TPersistent", true},

        {Q::Definition, "src/Export.pas", "  Seen := |TStringList.Create;",
         {"src/Collections.pas|  |TStringList = specialize TList<string>;"}, "the last used unit's name wins"},
        {Q::Definition, "src/Export.pas", "  FLines := Classes.|TStringList.Create;",
         {"fpc:rtl/objpas/classes/classesh.inc|TStringsSortStyles = Set of TStringsSortStyle;\n\n  |TStringList = class(TStrings)"}, "a unit-qualified name of the first unit", true},
        {Q::Definition, "src/Export.pas", "Line(Format('%s: %d shapes', [|Title, Total]));",
         {"src/Drawing.pas|    property |Title: string read FTitle write FTitle;"}, "the outer of two with-expressions"},
        {Q::Definition, "src/Export.pas", "Line(Format('%s: %d shapes', [Title, |Total]));",
         {"src/Drawing.pas|    |Total: Integer;"}, "the inner of two with-expressions"},
        {Q::Definition, "src/Export.pas", "  FLines.LineBreak := |LineEnd;", {"src/Export.pas|  |LineEnd = #10;"},
         "the branch of {$IFDEF} that holds"},
        {Q::Definition, "src/Export.pas", "[Number(Origin.X), Number(Origin.Y), Number(|Radius), Color]",
         {"src/Shapes.pas|    property |Radius: TCoord read FRadius write SetRadius;"}, "with on a cast in a case branch"},
        {Q::Definition, "src/Export.pas", "[|Number(Origin.X), Number(Origin.Y), Number(Radius), Color]",
         {"src/Export.pas|    function |Number(Value: TCoord): string;"}, "Self's method inside with on another class"},
        {Q::Definition, "src/Export.pas", "            Line(Number(|Points[Index].X)",
         {"src/Shapes.pas|    property |Points[Index: Integer]: TVec2 read GetPoint; default;"}, "an indexed property inside with"},
        {Q::Definition, "src/Export.pas", "          for |Index := 0 to PointCount - 1 do",
         {"src/Export.pas|  |Index: Integer;\nbegin\n  Box := Shape.Bounds;"}, "a local, not a property's index parameter"},
        {Q::Definition, "src/Export.pas", "[Number(FOptions.|FrameWidth)]",
         {"src/Export.pas|      True: (|FrameWidth: TCoord; FrameColor: TColor);"}, "a field of a record's variant part"},
        {Q::Definition, "src/Export.pas", "        Result.Add('error: ' + E.|Message);",
         {"fpc:rtl/objpas/sysutils/sysutilh.inc|      property |Message : string read fmessage write fmessage;"},
         "an exception handler's variable", true},
        {Q::Definition, "src/Export.pas", "    Result.|Second := Group.Shapes.First;",
         {"src/Collections.pas|    |Second: TSecond;"}, "a field of a specialized generic record"},
        {Q::Definition, "src/Export.pas", "    Result.First := Result.Second.|Name;",
         {"src/Shapes.pas|    property |Name: string read FName write FName;\n    property Color"},
         "a member of a generic record's field of a type argument"},
        {Q::Definition, "src/Export.pas", "  |CheckDrawing(ADrawing);\n  FWritten",
         {"src/Export.pas|procedure |CheckDrawing(ADrawing: TDrawing); forward;"}, "a routine declared forward"},
        {Q::Definition, "src/Export.pas", "  Inc(|FInstances);", {"src/Export.pas|    class var |FInstances: Integer;"},
         "a class variable"},
        {Q::Definition, "src/Export.pas", "Writer := WriterFor(Options.Format).|Create(Options);",
         {"src/Export.pas|    constructor |Create(const AOptions: TExportOptions);\n    destructor"},
         "a constructor through a function giving a class reference"},
        {Q::Definition, "src/Export.pas", "        Result.Add(Writer.|Lines[I]);",
         {"src/Export.pas|    property |Lines[Index: Integer]: string read GetLine;"}, "an indexed property"},
        {Q::Definition, "src/Export.pas", "EExport.CreateFmt(|SNoLayers, [ADrawing.Title]);",
         {"src/Export.pas|  |SNoLayers = 'The drawing"}, "a resource string"},
        {Q::Definition, "src/Layout.pas", "    Result := (B.Center - A.Center).|Length;",
         {"src/Geometry.pas|    function |Length: TCoord;\n    function Normalized"}, "a member of an operator's result"},
        {Q::Definition, "src/Layout.pas", "  Result := Between.|Length - (A.Width + B.Width) / 2;",
         {"src/Geometry.pas|    function |Length: TCoord;\n    function Normalized"}, "a record method"},
        {Q::Definition, "src/Layout.pas", "  FSpacing.|Left := 4;",
         {"src/Layout.pas|    property |Left: TCoord index 0 read GetValue write SetValue;"}, "a property with an index"},
        {Q::Definition, "src/Layout.pas", "        diRow: |At.X := At.X + Size.X",
         {"src/Layout.pas|    |At: TVec2;\n    Row, Column: Integer;"}, "a field of a routine's local record type"},
        {Q::Definition, "src/Layout.pas", "            Inc(|Column);", {"src/Layout.pas|    Row, |Column: Integer;\n  end;"},
         "with in a nested routine on the outer's local"},
        {Q::Definition, "src/Layout.pas", "            if Column >= |FColumns then",
         {"src/Layout.pas|    |FColumns: Integer;\n    FArranging"}, "a field from a method's nested routine"},
        {Q::Definition, "src/Layout.pas", "      Shape.OnChange := @|ShapeChanged;",
         {"src/Layout.pas|    procedure |ShapeChanged(Sender: TShape);"}, "a method named as an event handler"},
        {Q::Definition, "src/Layout.pas", "        FCells[I].|Item := TLayoutItem(Shape)",
         {"src/Layout.pas|        |Item: TLayoutItem;"}, "a field of a class's nested record"},
        {Q::Definition, "src/Layout.pas", "  |Size := Vec(10, 10);", {"src/Shapes.pas|    property |Size: TVec2 read FSize write FSize;"},
         "an ancestor's property in a constructor"},
        {Q::Definition, "src/Layout.pas", "procedure TLayoutItem.Changed;\nbegin\n  |inherited;",
         {"src/Shapes.pas|    procedure |Changed; virtual;"}, "a bare inherited"},
        {Q::Definition, "src/Layout.pas", "  Result.|Arrange(Group);", {"src/Layout.pas|    procedure |Arrange(Group: TGroup);\n    function CellOf(Index: Integer): TBox;\n  end;"},
         "a method of an interface"},
        {Q::Definition, "src/Layout.pas", "  Kinds := [diRow, |diColumn];", {"src/Layout.pas|  TDirection = (diRow, |diColumn, diGrid);"},
         "an enumeration value in a set"},
        {Q::Definition, "src/Layout.pas", "    raise |EListError.CreateFmt",
         {"fpc:rtl/objpas/classes/classesh.inc|  |EListError = class(Exception);"}, "Classes' exception", true},

        {Q::Definition, "src/Drawing.pas", "  |TraceCanvas(FCanvas);", {"none"}, "inactive code names nothing"},
        {Q::Definition, "src/Geometry.pas", "  Result := Sqrt(X * X + Y * Y);", {"none"}, "a place on no name"},
        {Q::Definition, "src/Shapes.pas", "  |Result := KindNames[Kind];", {"src/Shapes.pas|class function TShape.|KindName(Kind: TShapeKind): string;"},
         "Result stands at its function"},
        {Q::Definition, "src/Layout.pas", "      Size := Vec(Shape.Bounds.|Width, Shape.Bounds.Height);",
         {"src/Geometry.pas|    function |Width: TCoord;"}, "a method of a method's result"},

        // Declaration ------------------------------------------------------------
        {Q::Declaration, "src/Canvas.pas", "procedure TCanvas.|MoveTo(const P: TVec2);",
         {"src/Canvas.pas|    procedure |MoveTo(const P: TVec2);\n    procedure LineTo(const P: TVec2);\n    /// Draws"},
         "a body's declaration is its head"},
        {Q::Declaration, "src/Drawing.pas", "if not FLayers.|TryGet(Name, Result) then",
         {"src/Collections.pas|    function |TryGet(const Key: string; out Value: TValue): Boolean;"},
         "a method of a specialized generic"},
        {Q::Declaration, "src/Drawing.pas", "  FScale := |DefaultScale;", {"src/Geometry.pas|  |DefaultScale = 1.0;"},
         "a constant"},
        {Q::Declaration, "src/Geometry.pas", "    Result := |Self\n", {"src/Geometry.pas|function TVec2.|Normalized: TVec2;"},
         "Self stands at its method"},

        // Implementation ---------------------------------------------------------
        {Q::Implementation, "src/Drawing.pas", "  FCanvas.|Clear;", {"src/Canvas.pas|procedure TCanvas.|Clear;"},
         "a call goes to the body"},
        {Q::Implementation, "src/Drawing.pas", "  FCanvas.|TextOut(Vec(0, 0), FTitle);",
         {"src/canvastext.inc|procedure TCanvas.|TextOut(const P: TVec2; const Text: string);"}, "a body in an include file"},
        {Q::Implementation, "src/Drawing.pas", "    function |Summary: string;",
         {"src/Drawing.pas|function TDrawingStats.|Summary: string;"}, "a record method's body"},
        {Q::Implementation, "src/Drawing.pas", "        Shape.|Draw(FCanvas);",
         {"src/Shapes.pas|procedure TCircle.|Draw(ACanvas: TCanvas);", "src/Shapes.pas|procedure TRectangle.|Draw(ACanvas: TCanvas);",
          "src/Shapes.pas|procedure TPolygon.|Draw(ACanvas: TCanvas);", "src/Shapes.pas|procedure TGroup.|Draw(ACanvas: TCanvas);"},
         "an abstract method: the bodies that override it"},
        {Q::Implementation, "src/Layout.pas", "  Result.|Arrange(Group);", {"src/Layout.pas|procedure TBoxLayout.|Arrange(Group: TGroup);"},
         "an interface's method: the body of the class that implements it"},
        {Q::Implementation, "Viewer.lpr", "    Stock.|Receive('C1', skCircle, 3);",
         {"src/Inventory.pas|procedure TStock.|Receive(const Code: string; Kind: TShapeKind; Quantity: Integer);"},
         "the body of the overload called"},

        // References -------------------------------------------------------------
        {Q::References, "src/Drawing.pas", "    procedure |Render;",
         {"src/Drawing.pas|    procedure |Render;", "src/Drawing.pas|procedure TDrawing.|Render;", "Viewer.lpr|    Doc.|render;"},
         "a method across units, without case"},
        {Q::References, "src/Drawing.pas", "  |Drawn: Integer;\n\n  // Draws",
         {"src/Drawing.pas|  |Drawn: Integer;\n\n  // Draws", "src/Drawing.pas|        Inc(|Drawn);",
          "src/Drawing.pas|  |Drawn := 0;"},
         "a local: never the same name elsewhere, never in inactive code"},
        {Q::References, "src/Inventory.pas", "procedure |Receive(const Item: TStockItem); overload;",
         {"src/Inventory.pas|procedure |Receive(const Item: TStockItem); overload;",
          "src/Inventory.pas|procedure TStock.|Receive(const Item: TStockItem);", "src/Inventory.pas|  |Receive(Item);\nend;"},
         "one overload, not the other"},
        {Q::References, "src/Collections.pas", "    function |KeyAt(Index: Integer): string;",
         {"src/Collections.pas|    function |KeyAt(Index: Integer): string;",
          "src/Collections.pas|function TDictionary.|KeyAt(Index: Integer): string;",
          "src/Drawing.pas|FLayers.TryGet(FLayers.|KeyAt(I), G)", "src/Drawing.pas|RenderGroup(Layer(FLayers.|KeyAt(I)), 0);",
          "src/Drawing.pas|Group := Layer(FLayers.|KeyAt(I));\n    with", "src/Drawing.pas|Group := Layer(FLayers.|KeyAt(I));\n    for J"},
         "a generic's method through a specialization"},
        {Q::References, "src/Helpers.pas", "    function |IsAt(const P: TVec2): Boolean;",
         {"src/Helpers.pas|    function |IsAt(const P: TVec2): Boolean;", "src/Helpers.pas|function TShapeHelper.|IsAt(const P: TVec2): Boolean;",
          "src/Drawing.pas|if Items[J].|IsAt(P) then"},
         "a helper's method"},
        {Q::References, "src/Geometry.pas", "function |Distance(const P: TVec2; const Box: TBox): TCoord; overload;",
         {"src/Geometry.pas|function |Distance(const P: TVec2; const Box: TBox): TCoord; overload;",
          "src/Geometry.pas|function |Distance(const P: TVec2; const Box: TBox): TCoord;\nvar",
          "src/Drawing.pas|Far := |Distance(Sun.Origin, House.Bounds);"},
         "an overloaded function, not its namesake of an unused unit"},
        {Q::References, "src/Legacy.pas", "  |TShape = class\n  private\n    FName",
         {"src/Legacy.pas|  |TShape = class\n  private\n    FName", "src/Legacy.pas|procedure |TShape.Draw;"},
         "a type no other unit uses"},
        {Q::References, "src/Shapes.pas", "  TShapeKind = (|skCircle,",
         {"src/Shapes.pas|  TShapeKind = (|skCircle,", "src/Shapes.pas|  Result := |skCircle;",
          "Viewer.lpr|Stock.Receive('C1', |skCircle, 3);", "src/Export.pas|    |skCircle:\n      with TCircle(Shape) do"},
         "an enumeration value"},

        {Q::References, "src/Export.pas", "  |LineEnd = #10;", {"src/Export.pas|  |LineEnd = #10;", "src/Export.pas|  FLines.LineBreak := |LineEnd;"},
         "a constant declared in a branch that holds"},
        {Q::References, "src/Collections.pas", "  |TStringList = specialize TList<string>;",
         {"src/Collections.pas|  |TStringList = specialize TList<string>;", "src/Export.pas|  Seen: |TStringList;",
          "src/Export.pas|  Seen := |TStringList.Create;"},
         "a type another used unit declares too"},
        {Q::References, "src/Export.pas", "      True: (|FrameWidth: TCoord; FrameColor: TColor);",
         {"src/Export.pas|      True: (|FrameWidth: TCoord; FrameColor: TColor);", "src/Export.pas|[Number(FOptions.|FrameWidth)]"},
         "a variant field"},

        {Q::References, "src/Drawing.pas", "    |Shape: TShape;\n  begin\n    for I := 0 to Group",
         {"src/Drawing.pas|    |Shape: TShape;\n  begin\n    for I := 0 to Group", "src/Drawing.pas|      |Shape := Group.Shapes[I];",
          "src/Drawing.pas|      if not |Shape.Visible then", "src/Drawing.pas|      if |Shape is TGroup then",
          "src/Drawing.pas|        RenderGroup(TGroup(|Shape), Depth + 1)", "src/Drawing.pas|        |Shape.Draw(FCanvas);"},
         "a local, not another routine's of the same name"},
        {Q::References, "src/Layout.pas", "    property |Left: TCoord index 0 read GetValue write SetValue;",
         {"src/Layout.pas|    property |Left: TCoord index 0 read GetValue write SetValue;", "src/Layout.pas|  FSpacing.|Left := 4;",
          "src/Layout.pas|diRow: At.X := At.X + Size.X + FSpacing.|Left + FSpacing.Right;"},
         "a property, not the record fields of its name"},

        // Hover ------------------------------------------------------------------
        {Q::Hover, "src/Drawing.pas", "        Shape.|Draw(FCanvas);",
         {"unit:Shapes", "container:TShape", "text:procedure Draw(ACanvas: TCanvas); virtual; abstract;"},
         "a method as declared"},
        {Q::Hover, "src/Drawing.pas", "    Covered: |TBox;", {"unit:Geometry", "text:TBox = record", "doc:An axis-aligned rectangle"},
         "a brace comment above"},
        {Q::Hover, "src/Drawing.pas", "  Step := |Vec(DX, DY) * FScale;", {"text:function Vec(AX, AY: TCoord): TVec2;"},
         "a function"},
        {Q::Hover, "src/Helpers.pas", "function IsAt(const P: |TVec2): Boolean;",
         {"doc:A point or a direction in the plane."}, "a /// comment"},
        {Q::Hover, "src/Drawing.pas", "Far := specialize Biggest<TCoord>(Far, |Distance(0, 0, 300, 60));",
         {"doc:The distance between two points given by their coordinates."}, "the doc of the overload called"},
        {Q::Hover, "src/Shapes.pas", "  FShapes.|Add(AShape);", {"doc:Adds an item at the end and gives its index."},
         "a generic's documented method"},
        {Q::Hover, "src/Inventory.pas", "      Quantity := Quantity + Item.|Quantity;",
         {"text:Quantity: Integer;", "doc:pieces in stock"}, "a comment after the field"},
        {Q::Hover, "src/Shapes.pas", "  Origin := |Vec(FOrigin.X + DX, FOrigin.Y + DY);", {"unit:Geometry"}, "a unit's name"},
        {Q::Hover, "src/Shapes.pas", "    procedure |MoveBy(DX, DY: TCoord); overload;", {"doc:Moves the shape by DX to the right"},
         "a {** } comment"},
        {Q::Hover, "src/Shapes.pas", "function TCircle.|Area: TCoord;", {"doc:The area inside the circle.", "doc:Pi times"},
         "a (** *) comment"},
        {Q::Hover, "src/Drawing.pas", "        Inc(|Drawn);", {"text:Drawn: Integer;", "container:Render"}, "a local"},

        // Completion in scope -----------------------------------------------------
        {Q::Completion, "src/Drawing.pas", "  Drawn := 0;\n  |FCanvas.Clear;",
         {"+Drawn", "+RenderGroup", "+I", "+FCanvas", "+FLayers", "+AddLayer", "+Vec", "+TShape", "+Self", "-Result",
          "+begin", "-Shape"},
         "locals, fields, methods, used units, keywords"},
        {Q::Completion, "src/Drawing.pas", "      |Shape := Group.Shapes[I];",
         {"+Shape", "+Group", "+Depth", "+Drawn", "+FTitle", "+Scale"}, "a nested routine sees the outer one and the class"},
        {Q::Completion, "src/Inventory.pas", "  At := Index|OfCode(Code);\n  Result", {"+IndexOfCode", "-Receive"},
         "what was typed filters"},
        {Q::Completion, "src/Drawing.pas", "  |Result := FLayers.Count;\nend;\n\nfunction TDrawing.AddLayer",
         {"+Result", "+FLayers"}, "Result in a function"},

        {Q::Completion, "src/Export.pas", "    Line(Format('%s: %d shapes', [Title, |Total]));",
         {"+Title", "+LayerCount", "+Total", "+Counts", "+Covered", "+FWritten"}, "both with-expressions' members"},
        {Q::Members, "src/Export.pas", "[Number(FOptions.|FrameWidth)]",
         {"+Format", "+Precision", "+WithFrame", "+FrameWidth", "+FrameColor", "+Margin"}, "a record with a variant part"},

        // Members after a dot -----------------------------------------------------
        {Q::Members, "src/Drawing.pas", "for I := 0 to Group.Shapes.|Count - 1 do\n    begin\n      Shape",
         {"+Count", "+Add", "+Items", "+First", "-FItems", "-KeyAt"}, "a specialized generic's members, no private ones"},
        {Q::Members, "src/Drawing.pas", "  Sun.|Radius := 40;",
         {"+Radius", "+Area", "+Draw", "+Origin", "+Describe", "-FRadius", "-FName"}, "own, ancestors', helper's"},
        {Q::Members, "src/Drawing.pas", "Result.Covered.|Union(Shape.Bounds);", {"+Union", "+Width", "+Left", "-Length"},
         "a record field's members"},
        {Q::Members, "Viewer.lpr", "Doc.FindAt(Geometry.|Vec(300, 60))", {"+Vec", "+TVec2", "+Distance", "-TShape"},
         "a unit's interface"},
        {Q::Members, "src/Drawing.pas", "Sun.Origin.|ToString", {"+X", "+Length", "+ToString", "+Rotated", "-Radius"},
         "a record's members and its helper's"},

        {Q::Members, "src/Layout.pas", "      Size := Vec(Shape.Bounds.|Width, Shape.Bounds.Height);",
         {"+Width", "+Height", "+Contains", "+Left", "-Radius"}, "a method's result"},
        {Q::Members, "src/Drawing.pas", "RenderGroup(Layer(FLayers.|KeyAt(I)), 0);", {"+KeyAt", "+TryGet", "+Count", "-Add"},
         "a specialized generic field"},

        // Signature help ---------------------------------------------------------
        {Q::Signature, "src/Drawing.pas", "Far := Distance(Sun.Origin, |House.Bounds);",
         {"count:3", "active:1", "label:Distance(const P: TVec2; const Box: TBox)"}, "every overload, the one that fits"},
        {Q::Signature, "src/Drawing.pas", "Distance(0, 0, |300, 60)", {"count:3", "active:2", "label:Distance(AX: TCoord; AY: TCoord; BX"},
         "the overload with room for the argument"},
        {Q::Signature, "Viewer.lpr", "Stock.Receive('C1', |skCircle, 3);",
         {"count:2", "active:1", "label:Receive(const Code: string; Kind: TShapeKind; Quantity: Integer)"},
         "a method's overloads"},
        {Q::Signature, "src/Drawing.pas", "FCanvas.TextOut(Vec(0, |0), FTitle);", {"count:1", "active:1", "label:Vec("},
         "the innermost call"},

        {Q::Signature, "src/Shapes.pas", "  ACanvas.Ellipse(Origin, |FRadius, FRadius);",
         {"count:1", "active:1", "label:Ellipse(const Center: TVec2; RX: TCoord; RY: TCoord)"}, "a method of a parameter"},

        // Rename -----------------------------------------------------------------
        {Q::Rename, "src/Drawing.pas", "  |Drawn: Integer;\n\n  // Draws", {"new:Count", "edits:3", "files:1"}, "a local"},
        {Q::Rename, "src/Drawing.pas", "  |Drawn: Integer;\n\n  // Draws", {"new:Shape", "refused:would stand for"},
         "a name a nested routine's local takes"},
        {Q::Rename, "src/Shapes.pas", "    |FRadius: TCoord;", {"new:FOrigin", "refused:FOrigin"}, "an ancestor's field"},
        {Q::Rename, "src/Inventory.pas", "function |Find(const Code: string): TStockItem; overload;",
         {"new:Take", "refused:Take"}, "a method of the same class"},
        {Q::Rename, "src/Geometry.pas", "function |Vec(AX, AY: TCoord): TVec2;\nfunction BoxOf",
         {"new:MakeVector", "files:7"}, "a function used across units"},
        {Q::Rename, "src/Drawing.pas", "  |Drawn: Integer;\n\n  // Draws", {"new:begin", "refused:reserved"}, "a reserved word"},
        {Q::Rename, "src/Export.pas", "    procedure |Line(const Text: string);", {"new:Draw", "refused:would stand for"},
         "a name a with-statement's class has"},
        {Q::Rename, "src/Export.pas", "    procedure |Line(const Text: string);", {"new:Emit", "files:1"}, "a method used inside with"},

        {Q::Rename, "src/Canvas.pas", "  Emit(|Format('move %g %g'", {"new:Fmt", "refused:outside the workspace"},
         "a library routine", true},
    };
    return cases;
}

// How many of each question must be right: what the model gets right today.
const std::map<TQuery, double> Floors = {
    {TQuery::Definition, 1.0},  {TQuery::Declaration, 1.0}, {TQuery::Implementation, 1.0},
    {TQuery::References, 1.0},  {TQuery::Hover, 1.0},       {TQuery::Completion, 1.0},
    {TQuery::Members, 1.0},     {TQuery::Signature, 1.0},   {TQuery::Rename, 1.0},
};

// Holds the workspace that the cases ask. It belongs to the suite and not to one test, so the
// fixture folder is loaded once, however many tests are added here.
class TPositions : public testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, with no test object yet,
    // which is why the workspace is a static member.
    static void SetUpTestSuite()
    {
        TSettings settings;
        // The fixture folder is the one root, and Fixture builds its paths from the same text,
        // which matters because Same compares the path of an answer with the expected one
        // character by character.
        settings.Roots = {Fixtures()};
        settings.FpcConfig = false;
        Workspace = new TWorkspace(settings);
        // Check puts its questions at once and does no loading of its own, so this has to be done
        // before a test runs.
        Workspace->Load();
    }
    // Runs once after the last test of the suite. The pointer owns the workspace, so it is freed
    // here, and set to null so that it does not point at freed memory.
    static void TearDownTestSuite()
    {
        delete Workspace;
        Workspace = nullptr;
    }
    static TWorkspace* Workspace;
};

// A static member that is not inline needs this one definition outside the class. It is null until
// SetUpTestSuite runs.
TWorkspace* TPositions::Workspace = nullptr;

// "File|pattern" as a place; "fpc:" names a file of FPC's sources.
TPlace Expected(const std::string& spec)
{
    // The first "|" ends the file name and the second marks the place, so the split is at the
    // first: in "src/Shapes.pas|  |TGroup = class(TShape)" it is at 14, and what follows from 15
    // is a pattern with its own "|".
    const size_t bar = spec.find('|');
    std::string file = spec.substr(0, bar);
    // rfind from position 0 tries just the start of the text, a test for a prefix. Then the four
    // characters of "fpc:" are dropped, so "fpc:rtl/objpas/classes/classesh.inc" becomes a path
    // under the source folder; other names go to the fixture folder.
    std::string path = file.rfind("fpc:", 0) == 0 ? "/usr/share/fpcsrc/3.2.2/" + file.substr(4) : Fixture(file);
    return PlaceOf(path, spec.substr(bar + 1));
}

// Compares where the span starts and leaves its end out, since a place has none. Paths are
// compared as text, so two spellings of one file count as different. Lines and columns of the span
// must count from 1, as those of PlaceOf do.
bool Same(const TSpan& s, const TPlace& p)
{
    return s.Path == p.Path && s.Range.StartLine == p.Line && s.Range.StartColumn == p.Column;
}

// Reads an entry of the form "key:text": the text if the key is the one asked for, else "".
// Value("count:3", "count") is "3" and Value("count:3", "active") is "". Callers can thus try an
// entry against one key after another and skip on "", which also means an entry must have some
// text after its colon to be checked.
std::string Value(const std::string& e, const char* key)
{
    // The colon is part of what is matched, so a key that is the beginning of a longer one does
    // not fit it.
    const std::string k = std::string(key) + ":";
    return e.rfind(k, 0) == 0 ? e.substr(k.size()) : std::string();
}

// "" when the answer is right, else what is wrong with it.
std::string Check(TWorkspace& w, const TCase& c)
{
    const TPlace at = PlaceOf(Fixture(c.File), c.At);
    if (at.Line == 0)
        return "the case's place is not found";
    // The branches add to this whatever does not hold, so one run shows what is wrong with a case
    // together. An empty text at the end is the verdict "right".
    std::ostringstream wrong;
    // Each branch returns for itself, so nothing falls through; Completion and Members share one
    // because they make the same call.
    switch (c.Query) {
    case TQuery::Definition:
    case TQuery::Declaration:
    case TQuery::Implementation: {
        // The three questions give the same kind of list and take the same arguments, so one
        // branch checks them and only the call differs.
        const std::vector<TSpan> got = c.Query == TQuery::Definition    ? w.Definition(at.Path, at.Line, at.Column)
                                       : c.Query == TQuery::Declaration ? w.Declaration(at.Path, at.Line, at.Column)
                                                                        : w.Implementation(at.Path, at.Line, at.Column);
        // Must be looked at before Expected, which would take "none" for a file name. Here an
        // empty answer is the right one.
        if (c.Expect[0] == "none")
            return got.empty() ? "" : "gave " + Show(got[0]);
        // The code below reads got[0], so an empty list has to leave here.
        if (got.empty())
            return "gave nothing";
        const TPlace first = Expected(c.Expect[0]);
        // The first answer has to be this one and no other; the right place further down the list
        // does not count.
        if (!Same(got[0], first))
            wrong << "gave " << Show(got[0]) << " for " << Show(first);
        for (size_t i = 1; i < c.Expect.size(); ++i) {
            const TPlace more = Expected(c.Expect[i]);
            // The rest may come in whatever order. For Shape.Draw the body of TCircle must lead,
            // and those of TRectangle, TPolygon and TGroup must be somewhere in the list.
            if (std::none_of(got.begin(), got.end(), [&](const TSpan& s) { return Same(s, more); }))
                wrong << " lacks " << Show(more);
        }
        // Answers beyond the expected ones are not reported here, unlike for References.
        return wrong.str();
    }
    case TQuery::References: {
        // Sets of "File.pas:line:column" texts, so neither the order of the answer nor a place
        // given twice matters, and the same text serves for comparing and for the message.
        std::set<std::string> want, got;
        for (const std::string& e : c.Expect)
            want.insert(Show(Expected(e)));
        // want holds the declaration too, so the answer has to bring it along with the uses.
        for (const TReference& r : w.References(at.Path, at.Line, at.Column, true))
            got.insert(Show(r.Where));
        // Both directions are checked, so the answer must be the expected set exactly. This loop
        // finds places that were missed; the next one finds places too many.
        for (const std::string& x : want)
            if (!got.count(x))
                wrong << " lacks " << x;
        // For the local Shape in Drawing.pas the row lists six places; a seventh, from another
        // routine's Shape, would show up here.
        for (const std::string& x : got)
            if (!want.count(x))
                wrong << " adds " << x;
        return wrong.str();
    }
    case TQuery::Hover: {
        const auto h = w.Hover(at.Path, at.Line, at.Column);
        // The checks of the entries below read through h, so a missing answer has to leave first.
        if (!h)
            return "gave nothing";
        // An entry has one key, so Value gives "" for the other three and those checks are
        // skipped. A row need not cover the four parts: the ones it does not name are left
        // unchecked.
        for (const std::string& e : c.Expect) {
            // Unit and container are compared whole, so "unit:Shapes" is not met by a longer name
            // that begins with it.
            if (const std::string v = Value(e, "unit"); !v.empty() && h->UnitName != v)
                wrong << " unit " << h->UnitName;
            if (const std::string v = Value(e, "container"); !v.empty() && h->Container != v)
                wrong << " container " << h->Container;
            // For the declaration and the doc it is enough to hold the text somewhere.
            // "text:Drawn: Integer;" is split at its first colon, so the value is "Drawn:
            // Integer;" with its own colon left in.
            if (const std::string v = Value(e, "text"); !v.empty() && h->Text.find(v) == std::string::npos)
                wrong << " text \"" << h->Text << "\"";
            if (const std::string v = Value(e, "doc"); !v.empty() && h->Doc.find(v) == std::string::npos)
                wrong << " doc \"" << h->Doc << "\"";
        }
        return wrong.str();
    }
    case TQuery::Completion:
    case TQuery::Members: {
        // The model is not told which of the two questions is meant; it works that out from the
        // place and says so in AfterDot.
        const TCompletions got = w.Completion(at.Path, at.Line, at.Column);
        // Taking the place for the wrong kind is reported by itself, since a list of the other
        // kind could by chance hold the names a row wants. The labels are checked all the same.
        if (got.AfterDot != (c.Query == TQuery::Members))
            wrong << (got.AfterDot ? " took it for members" : " took it for names in scope");
        for (const std::string& e : c.Expect) {
            // Without its sign the entry is the label, which must be equal to an offered one in
            // full, case included: "+Count" is not met by "Counts".
            const std::string label = e.substr(1);
            const bool offered = std::any_of(got.Items.begin(), got.Items.end(), [&](const TCompletion& i) {
                return i.Label == label;
            });
            // Wrong when the two differ: "+Drawn" with no Drawn offered gives "lacks Drawn", and
            // "-Shape" with Shape offered gives "offers Shape". A sign other than "+" is read as
            // "-".
            if (offered != (e[0] == '+'))
                wrong << (offered ? " offers " : " lacks ") << label;
        }
        return wrong.str();
    }
    case TQuery::Signature: {
        const auto h = w.SignatureHelp(at.Path, at.Line, at.Column);
        if (!h)
            return "gave nothing";
        for (const std::string& e : c.Expect) {
            // The number is turned to text and compared with the text of the entry, so a row
            // writes it plainly, as "count:3". That row expects the three overloads of Distance,
            // not just the one that fits the arguments.
            if (const std::string v = Value(e, "count"); !v.empty() && std::to_string(h->Signatures.size()) != v)
                wrong << " " << h->Signatures.size() << " signatures";
            // Parameters count from 0: in "Distance(Sun.Origin, |House.Bounds)" the place is in
            // the second argument, so the row says "active:1".
            if (const std::string v = Value(e, "active"); !v.empty() && std::to_string(h->ActiveParameter) != v)
                wrong << " parameter " << h->ActiveParameter;
            // ActiveSignature is an index into Signatures, and the label found there shows whether
            // the right overload was chosen. The label has to begin with the text and can go on
            // after it. Labels write out each parameter with its type, so a row has "AX: TCoord;
            // AY: TCoord" where the source says "AX, AY, BX, BY: TCoord".
            if (const std::string v = Value(e, "label"); !v.empty() &&
                h->Signatures[static_cast<size_t>(h->ActiveSignature)].Label.rfind(v, 0) != 0)
                wrong << " active \"" << h->Signatures[static_cast<size_t>(h->ActiveSignature)].Label << "\"";
        }
        return wrong.str();
    }
    case TQuery::Rename: {
        // The new name is part of the question, so it is read before the call; the checks below
        // start at the second entry.
        const std::string newName = Value(c.Expect[0], "new");
        std::string refusal;
        std::map<std::string, std::vector<TTextEdit>> edits;
        // A refusal comes as an exception and is the right answer for some rows. The assignment to
        // edits does not happen then, so the map is still empty and the counts are 0. An exception
        // of another type is not caught here and ends the test.
        try {
            edits = w.Rename(at.Path, at.Line, at.Column, newName);
        } catch (const ERenameRefused& e) {
            refusal = e.what();
        }
        // The map has an entry for each file with its list of edits, so "files" is its size and
        // "edits" the sum of the lists. For renaming Drawn to Count that is one file and three
        // edits: the declaration, the Inc and the assignment of 0.
        size_t count = 0;
        for (const auto& [file, list] : edits)
            count += list.size();
        for (size_t i = 1; i < c.Expect.size(); ++i) {
            const std::string& e = c.Expect[i];
            // When the rename was made, refusal is empty and cannot hold the expected text, so the
            // row is wrong and the message gives the number of edits made.
            if (const std::string v = Value(e, "refused"); !v.empty() && refusal.find(v) == std::string::npos)
                wrong << (refusal.empty() ? " made " + std::to_string(count) + " edits" : " refused: " + refusal);
            // An unexpected refusal shows up here as 0 edits, so its text is added to the message
            // to tell it from a rename that found nothing.
            if (const std::string v = Value(e, "edits"); !v.empty() && std::to_string(count) != v)
                wrong << " " << count << " edits" << (refusal.empty() ? "" : " (refused: " + refusal + ")");
            if (const std::string v = Value(e, "files"); !v.empty() && std::to_string(edits.size()) != v)
                wrong << " " << edits.size() << " files" << (refusal.empty() ? "" : " (refused: " + refusal + ")");
        }
        return wrong.str();
    }
    }
    // Reached only if Query holds a value outside the enumeration; not being empty, the text makes
    // the case wrong.
    return "unknown question";
}

// Runs the table through Check, then prints and judges. The cases are counted before a floor is
// applied, so one wrong answer does not keep the others from being asked, and the report covers
// them together.
TEST_F(TPositions, EachQuestionAnswersItsCasesAboveItsFloor)
{
    // Right and Total count the cases asked of one question; Wrong has a line for each case that
    // failed, so Right plus the size of Wrong is Total.
    struct TTally {
        int Right = 0, Total = 0;
        std::vector<std::string> Wrong;
    };
    std::map<TQuery, TTally> tally;
    for (const TCase& c : Cases()) {
        // Skipped before Total goes up, so a machine without the sources is judged by the
        // remaining cases alone and the floor keeps its meaning.
        if (c.NeedsFpc && !HaveFpcSource())
            continue;
        // The first use of a question makes its tally with zeros. A question with no case asked
        // thus has no row and is held to no floor.
        TTally& t = tally[c.Query];
        ++t.Total;
        const std::string wrong = Check(*Workspace, c);
        // A wrong case is kept with its About, file and pattern, so its row can be found in the
        // table by searching for them.
        if (wrong.empty())
            ++t.Right;
        else
            t.Wrong.push_back(std::string(c.About) + " (" + c.File + " \"" + c.At + "\"): " + wrong);
    }
    std::ostringstream table;
    table << "\nquestion                 right/total\n";
    for (const auto& [q, t] : tally) {
        char line[96];
        // The name is padded to 24 characters and the counts to three digits, so the rows line up.
        // Such a row takes 33 characters with its line end, well inside the buffer, and snprintf
        // would cut a longer one rather than write past it.
        std::snprintf(line, sizeof line, "%-24s %3d/%-3d\n", QueryName(q), t.Right, t.Total);
        table << line;
        for (const std::string& w : t.Wrong)
            table << "    wrong: " << w << "\n";
    }
    // Printed whether or not something failed, so the counts can be read from a passing run as
    // well.
    std::cout << table.str();
    // EXPECT lets the loop go on, so each question below its floor is reported. The floor is a
    // share of the cases asked: at 1.0 a single wrong case fails, while 0.9 of 40 cases would ask
    // for 36.
    for (const auto& [q, t] : tally)
        EXPECT_GE(t.Right, Floors.at(q) * t.Total) << QueryName(q) << table.str();
}

} // namespace
