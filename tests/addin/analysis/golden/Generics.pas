unit Generics;

{$mode delphi}

interface

uses
  SysUtils, Generics.Collections;

type
  TPair<TKey, TValue> = record
    Key: TKey;
    Value: TValue;
    constructor Create(const AKey: TKey; const AValue: TValue);
  end;

  TCache<TKey, TValue> = class(TObject)
  private type
    TEntry = TPair<TKey, TValue>;
  private
    FItems: TDictionary<TKey, TValue>;
    FCapacity: Integer;
  public
    constructor Create(ACapacity: Integer);
    destructor Destroy; override;
    function TryGet(const Key: TKey; out Value: TValue): Boolean;
    procedure Put(const Key: TKey; const Value: TValue);
    property Capacity: Integer read FCapacity;
  end;

  TMoney = record
    Cents: Int64;
    class operator Add(const A, B: TMoney): TMoney;
    class operator Equal(const A, B: TMoney): Boolean;
    class operator Implicit(const Value: Int64): TMoney;
  end;

  TStringHelperEx = record helper for string
    function Shout: string;
  end;

  TSortedList<T: class, constructor> = class(TList<T>)
  public
    procedure Sort(const Compare: TComparison<T>);
  end;

implementation

constructor TPair<TKey, TValue>.Create(const AKey: TKey; const AValue: TValue);
begin
  Key := AKey;
  Value := AValue;
end;

constructor TCache<TKey, TValue>.Create(ACapacity: Integer);
begin
  inherited Create;
  FCapacity := ACapacity;
  FItems := TDictionary<TKey, TValue>.Create(ACapacity);
end;

destructor TCache<TKey, TValue>.Destroy;
begin
  FItems.Free;
  inherited;
end;

function TCache<TKey, TValue>.TryGet(const Key: TKey; out Value: TValue): Boolean;
begin
  Result := FItems.TryGetValue(Key, Value);
end;

procedure TCache<TKey, TValue>.Put(const Key: TKey; const Value: TValue);
begin
  if FItems.Count < FCapacity then
    FItems.AddOrSetValue(Key, Value);
end;

class operator TMoney.Add(const A, B: TMoney): TMoney;
begin
  Result.Cents := A.Cents + B.Cents;
end;

class operator TMoney.Equal(const A, B: TMoney): Boolean;
begin
  Result := A.Cents = B.Cents;
end;

class operator TMoney.Implicit(const Value: Int64): TMoney;
begin
  Result.Cents := Value;
end;

function TStringHelperEx.Shout: string;
begin
  Result := UpperCase(Self) + '!';
end;

procedure TSortedList<T>.Sort(const Compare: TComparison<T>);
begin
  inherited Sort(TComparer<T>.Construct(Compare));
end;

end.
