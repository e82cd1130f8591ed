unit Shapes;

{ Shapes for the drawing canvas: every figure knows its bounds and paints itself.
  The classes below are declared in the order the streaming code reads them. }

interface

uses
  Classes, Graphics;

type
  TShape = class;                { forward: TCanvasLayer refers to it }
  TShapeClass = class of TShape;

  TShapeEvent = procedure(Sender: TShape; var Handled: Boolean) of object;

  TCanvasLayer = class(TComponent)
  private
    FShapes: TList;
    FOnPaint: TShapeEvent;
    function GetShape(Index: Integer): TShape;
    procedure SetShape(Index: Integer; Value: TShape);
  protected
    procedure Notification(AComponent: TComponent;
      Operation: TOperation); override;
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
    function Add(AClass: TShapeClass): TShape;
    property Shapes[Index: Integer]: TShape read GetShape write SetShape; default;
  published
    property OnPaint: TShapeEvent read FOnPaint write FOnPaint;
  end;

  TShape = class(TPersistent)
  private
    FBounds: TRect;
    FPen: TPen;
  public
    procedure Paint(Canvas: TCanvas); virtual; abstract;
    class function Describe: string; virtual;
    property Bounds: TRect read FBounds write FBounds;
  end;

  TPoint3 = record
    X, Y, Z: Double;
  end;

implementation

{ TCanvasLayer }

constructor TCanvasLayer.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FShapes := TList.Create;
end;

destructor TCanvasLayer.Destroy;
var
  I: Integer;
begin
  for I := FShapes.Count - 1 downto 0 do
    TObject(FShapes[I]).Free;
  FShapes.Free;
  inherited Destroy;
end;

function TCanvasLayer.GetShape(Index: Integer): TShape;
begin
  Result := TShape(FShapes[Index]);
end;

procedure TCanvasLayer.SetShape(Index: Integer; Value: TShape);
begin
  FShapes[Index] := Value;
end;

procedure TCanvasLayer.Notification(AComponent: TComponent;
  Operation: TOperation);
begin
  inherited Notification(AComponent, Operation);
end;

function TCanvasLayer.Add(AClass: TShapeClass): TShape;
begin
  Result := AClass.Create;
  FShapes.Add(Result);
end;

class function TShape.Describe: string;
begin
  Result := ClassName;
end;

end.
