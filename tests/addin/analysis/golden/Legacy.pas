Unit Legacy;

{ An old unit in mixed case, with objects, a packed record and an interface type.
  Keywords written in capitals are words the scanner does not know. }

Interface

Type
  PNode = ^TNode;
  TNode = Object
    Next: PNode;
    Constructor Init;
    Destructor Done; Virtual;
    procedure Link(Other: PNode);
  End;

  TPacked = packed record
    Tag: Byte;
    Size: Word;
  end;

  IVisitor = interface(IUnknown)
    ['{6B1F0C4E-2D3A-4F5B-9C8D-1E2F3A4B5C6D}']
    procedure Visit(Node: PNode);
  end;

  TVisitor = class(TInterfacedObject, IVisitor)
  protected
    procedure Visit(Node: PNode);
  end;

  TEmpty = class(TObject);

Procedure Shout;

Implementation

Constructor TNode.Init;
Begin
  Next := nil;
End;

Destructor TNode.Done;
Begin
End;

procedure TNode.Link(Other: PNode);
begin
  Next := Other;
end;

procedure TVisitor.Visit(Node: PNode);
begin
end;

Procedure Shout;
Begin
  WriteLn('SHOUT');
End;

End.
