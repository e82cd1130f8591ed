unit Shapes;

{ Shapes for a small drawing program: a shape list that owns its shapes, a few
  shape classes with their own painting and hit testing, and the events a canvas
  needs to follow the list. }

interface

uses
  SysUtils, Classes, Graphics;

type
  TShapeKind = (skRectangle, skEllipse, skLine, skText);

  EShapeError = class(Exception);

  TShapeList = class;

  TShape = class(TPersistent)
  private
    FBounds: TRect;
    FPen: TColor;
    FBrush: TColor;
    FOwner: TShapeList;
    FSelected: Boolean;
    procedure SetBounds(const Value: TRect);
    procedure SetPen(Value: TColor);
    procedure SetBrush(Value: TColor);
    procedure SetSelected(Value: Boolean);
  protected
    procedure Changed; virtual;
    function GetKind: TShapeKind; virtual; abstract;
  public
    constructor Create(AOwner: TShapeList); virtual;
    destructor Destroy; override;
    procedure Assign(Source: TPersistent); override;
    procedure Paint(Canvas: TCanvas); virtual; abstract;
    function HitTest(X, Y: Integer): Boolean; virtual;
    procedure MoveBy(DX, DY: Integer);
    property Bounds: TRect read FBounds write SetBounds;
    property Kind: TShapeKind read GetKind;
    property Owner: TShapeList read FOwner;
  published
    property Pen: TColor read FPen write SetPen default clBlack;
    property Brush: TColor read FBrush write SetBrush default clWhite;
    property Selected: Boolean read FSelected write SetSelected;
  end;

  TShapeClass = class of TShape;

  TRectangle = class(TShape)
  protected
    function GetKind: TShapeKind; override;
  public
    procedure Paint(Canvas: TCanvas); override;
  end;

  TEllipse = class(TShape)
  protected
    function GetKind: TShapeKind; override;
  public
    procedure Paint(Canvas: TCanvas); override;
    function HitTest(X, Y: Integer): Boolean; override;
  end;

  TTextShape = class(TShape)
  private
    FText: string;
    procedure SetText(const Value: string);
  protected
    function GetKind: TShapeKind; override;
  public
    procedure Paint(Canvas: TCanvas); override;
    property Text: string read FText write SetText;
  end;

  TShapeEvent = procedure(Sender: TObject; Shape: TShape) of object;

  TShapeList = class(TObject)
  private
    FItems: TList;
    FUpdateCount: Integer;
    FOnChange: TNotifyEvent;
    FOnAdded: TShapeEvent;
    function GetCount: Integer;
    function GetShape(Index: Integer): TShape;
  protected
    procedure DoChange; virtual;
  public
    constructor Create;
    destructor Destroy; override;
    function Add(ShapeClass: TShapeClass; const ABounds: TRect): TShape;
    procedure Delete(Index: Integer);
    procedure Clear;
    procedure BeginUpdate;
    procedure EndUpdate;
    function ShapeAt(X, Y: Integer): TShape;
    procedure PaintAll(Canvas: TCanvas);
    property Count: Integer read GetCount;
    property Shapes[Index: Integer]: TShape read GetShape; default;
    property OnChange: TNotifyEvent read FOnChange write FOnChange;
    property OnAdded: TShapeEvent read FOnAdded write FOnAdded;
  end;

function ShapeKindName(Kind: TShapeKind): string;
function NormalRect(const R: TRect): TRect;

implementation

const
  KindNames: array[TShapeKind] of string = ('Rectangle', 'Ellipse', 'Line', 'Text');
  HitMargin = 3;

function ShapeKindName(Kind: TShapeKind): string;
begin
  Result := KindNames[Kind];
end;

function NormalRect(const R: TRect): TRect;
begin
  Result := R;
  if Result.Left > Result.Right then
  begin
    Result.Left := R.Right;
    Result.Right := R.Left;
  end;
  if Result.Top > Result.Bottom then
  begin
    Result.Top := R.Bottom;
    Result.Bottom := R.Top;
  end;
end;

{ TShape }

constructor TShape.Create(AOwner: TShapeList);
begin
  inherited Create;
  FOwner := AOwner;
  FPen := clBlack;
  FBrush := clWhite;
end;

destructor TShape.Destroy;
begin
  FOwner := nil;
  inherited Destroy;
end;

procedure TShape.Assign(Source: TPersistent);
begin
  if Source is TShape then
  begin
    FBounds := TShape(Source).FBounds;
    FPen := TShape(Source).FPen;
    FBrush := TShape(Source).FBrush;
    Changed;
  end
  else
    inherited Assign(Source);
end;

procedure TShape.Changed;
begin
  if FOwner <> nil then
    FOwner.DoChange;
end;

function TShape.HitTest(X, Y: Integer): Boolean;
begin
  with NormalRect(FBounds) do
    Result := (X >= Left - HitMargin) and (X <= Right + HitMargin) and
      (Y >= Top - HitMargin) and (Y <= Bottom + HitMargin);
end;

procedure TShape.MoveBy(DX, DY: Integer);
begin
  OffsetRect(FBounds, DX, DY);
  Changed;
end;

procedure TShape.SetBounds(const Value: TRect);
begin
  FBounds := NormalRect(Value);
  Changed;
end;

procedure TShape.SetBrush(Value: TColor);
begin
  if FBrush <> Value then
  begin
    FBrush := Value;
    Changed;
  end;
end;

procedure TShape.SetPen(Value: TColor);
begin
  if FPen <> Value then
  begin
    FPen := Value;
    Changed;
  end;
end;

procedure TShape.SetSelected(Value: Boolean);
begin
  if FSelected <> Value then
  begin
    FSelected := Value;
    Changed;
  end;
end;

{ TRectangle }

function TRectangle.GetKind: TShapeKind;
begin
  Result := skRectangle;
end;

procedure TRectangle.Paint(Canvas: TCanvas);
begin
  Canvas.Pen.Color := Pen;
  Canvas.Brush.Color := Brush;
  Canvas.Rectangle(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
end;

{ TEllipse }

function TEllipse.GetKind: TShapeKind;
begin
  Result := skEllipse;
end;

function TEllipse.HitTest(X, Y: Integer): Boolean;
var
  CX, CY, RX, RY: Double;
begin
  Result := False;
  with Bounds do
  begin
    RX := (Right - Left) / 2 + HitMargin;
    RY := (Bottom - Top) / 2 + HitMargin;
    if (RX <= 0) or (RY <= 0) then
      Exit;
    CX := (Left + Right) / 2;
    CY := (Top + Bottom) / 2;
  end;
  Result := Sqr((X - CX) / RX) + Sqr((Y - CY) / RY) <= 1;
end;

procedure TEllipse.Paint(Canvas: TCanvas);
begin
  Canvas.Pen.Color := Pen;
  Canvas.Brush.Color := Brush;
  Canvas.Ellipse(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
end;

{ TTextShape }

function TTextShape.GetKind: TShapeKind;
begin
  Result := skText;
end;

procedure TTextShape.Paint(Canvas: TCanvas);
begin
  Canvas.Font.Color := Pen;
  Canvas.Brush.Style := bsClear;
  Canvas.TextRect(Bounds, Bounds.Left, Bounds.Top, FText);
end;

procedure TTextShape.SetText(const Value: string);
begin
  if FText <> Value then
  begin
    FText := Value;
    Changed;
  end;
end;

{ TShapeList }

constructor TShapeList.Create;
begin
  inherited Create;
  FItems := TList.Create;
end;

destructor TShapeList.Destroy;
begin
  FOnChange := nil;
  Clear;
  FItems.Free;
  inherited Destroy;
end;

function TShapeList.Add(ShapeClass: TShapeClass; const ABounds: TRect): TShape;
begin
  if ShapeClass = nil then
    raise EShapeError.Create('No shape class given');
  Result := ShapeClass.Create(Self);
  try
    Result.FBounds := NormalRect(ABounds);
    FItems.Add(Result);
  except
    Result.Free;
    raise;
  end;
  if Assigned(FOnAdded) then
    FOnAdded(Self, Result);
  DoChange;
end;

procedure TShapeList.BeginUpdate;
begin
  Inc(FUpdateCount);
end;

procedure TShapeList.Clear;
var
  I: Integer;
begin
  BeginUpdate;
  try
    for I := FItems.Count - 1 downto 0 do
      TShape(FItems[I]).Free;
    FItems.Clear;
  finally
    EndUpdate;
  end;
end;

procedure TShapeList.Delete(Index: Integer);
begin
  TShape(FItems[Index]).Free;
  FItems.Delete(Index);
  DoChange;
end;

procedure TShapeList.DoChange;
begin
  if (FUpdateCount = 0) and Assigned(FOnChange) then
    FOnChange(Self);
end;

procedure TShapeList.EndUpdate;
begin
  Dec(FUpdateCount);
  if FUpdateCount = 0 then
    DoChange;
end;

function TShapeList.GetCount: Integer;
begin
  Result := FItems.Count;
end;

function TShapeList.GetShape(Index: Integer): TShape;
begin
  Result := TShape(FItems[Index]);
end;

procedure TShapeList.PaintAll(Canvas: TCanvas);
var
  I: Integer;
begin
  for I := 0 to FItems.Count - 1 do
    GetShape(I).Paint(Canvas);
end;

function TShapeList.ShapeAt(X, Y: Integer): TShape;
var
  I: Integer;
begin
  { The last shape painted is the one on top. }
  for I := FItems.Count - 1 downto 0 do
  begin
    Result := GetShape(I);
    if Result.HitTest(X, Y) then
      Exit;
  end;
  Result := nil;
end;

end.
