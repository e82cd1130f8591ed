unit Nested;

{$I Settings.inc}
{$INCLUDE Platform.inc}

interface

procedure ParseConfig(const FileName: string);
function Checksum(const Data: array of Byte): Cardinal;

implementation

{$IFDEF DEBUG}
  {$I Trace.inc}
{$ENDIF}

procedure Report(const Msg: string); forward;

procedure ParseConfig(const FileName: string);
var
  Lines: TStringList;
  LineNo: Integer;

  function Trimmed(const S: string): string;
  begin
    Result := Trim(S);
  end;

  procedure HandleLine(const S: string);

    procedure Fail(const Why: string);
    begin
      Report(FileName + '(' + IntToStr(LineNo) + '): ' + Why);
    end;

  begin
    if Pos('=', S) = 0 then
      Fail('no "=" in the line');
  end;

begin
  Lines := TStringList.Create;
  try
    Lines.LoadFromFile(FileName);
    for LineNo := 0 to Lines.Count - 1 do
      HandleLine(Trimmed(Lines[LineNo]));
  finally
    Lines.Free;
  end;
end;

function Checksum(const Data: array of Byte): Cardinal;
var
  I: Integer;
begin
  Result := 0;
  for I := Low(Data) to High(Data) do
    Result := (Result shl 1) xor Data[I];
end;

procedure Report(const Msg: string);
begin
  WriteLn(ErrOutput, Msg);
end;

end.
