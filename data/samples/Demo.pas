unit Demo;

interface

type
  TFoo = class(TObject)
  private
    FX: Integer;
    procedure SetX(Value: Integer);
  public
    constructor Create;
    destructor Destroy; override;
    property X: Integer read FX write SetX;
  end;

procedure Global;
function Other: Integer;

implementation

constructor TFoo.Create;
begin
end;

destructor TFoo.Destroy;
var
  I: Integer;
begin
end;

procedure TFoo.SetX(Value: Integer);
begin
  FX := Value;
end;

end.
