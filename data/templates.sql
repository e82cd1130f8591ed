-- The template table shipped with Tembra: `tembra templates init DIR` makes DIR/Tembra.db
-- from this script. "~" marks where the cursor goes; a template that is exactly
-- VERSION becomes a version stamp. Texts are written here with plain line feeds and
-- turned into CR LF, the buffer's line end, by the last statement.

CREATE TABLE "Tembra" (
  "ID" INTEGER PRIMARY KEY,
  "KEY STRING" TEXT,
  "TEMPLATE" TEXT
);

INSERT INTO "Tembra" ("KEY STRING", "TEMPLATE") VALUES
('beg', 'begin
  ~
end;'),
('if', 'if ~ then
begin
end;'),
('ife', 'if ~ then
begin
end
else
begin
end;'),
('for', 'for ~ :=  to  do
begin
end;'),
('while', 'while ~ do
begin
end;'),
('rep', 'repeat
  ~
until ;'),
('case', 'case ~ of
  : ;
else
end;'),
('tryf', 'try
  ~
finally
end;'),
('trye', 'try
  ~
except
  on E: Exception do
end;'),
('class', 'T~ = class(TObject)
private
protected
public
  constructor Create;
  destructor Destroy; override;
end;'),
('proc', 'procedure ~;
begin
end;'),
('func', 'function ~: ;
begin
  Result := ;
end;'),
('ver', 'VERSION');

UPDATE "Tembra" SET "TEMPLATE" = replace(replace("TEMPLATE", char(13), ''), char(10), char(13, 10));
