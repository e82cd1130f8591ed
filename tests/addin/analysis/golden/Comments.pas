unit Comments;

// Line comments, brace comments and parenthesis-star comments, and strings that hold
// what looks like code: a scanner that judges a line by its first word sees them all.

interface

type
  TLogger = class(TObject)
  public
    // procedure Disabled; kept for the old plugin interface
    procedure Write(const Text: string);
    { procedure AlsoDisabled(X: Integer); }
    (* function Hidden: Boolean;
       procedure StillHidden; *)
    procedure Flush; // function Trailing: Integer;
  end;

const
  Banner = 'It''s the logger: procedure names are not code here';
  Quote = '''';
  Prompt = 'class(TObject) = begin';

procedure Log(const Text: string); { end of the interface's routines }

implementation

procedure TLogger.Write(const Text: string);
begin
  WriteLn('procedure ', Text, ' (* not a comment *) { nor this }');
end;

procedure TLogger.Flush;
begin
  { begin
    end }
end;

(* A routine kept out of the build:
procedure Unused;
begin
end;
*)

procedure Log(const Text: string);
var
  L: TLogger;
begin
  L := TLogger.Create;
  try
    L.Write(Text + '''end''');
  finally
    L.Free;
  end;
end;

end.
