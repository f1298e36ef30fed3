unit Demo;
{$mode delphi}{$H+}

interface

{ A block comment
  on two lines }
function Twice(X: Integer): Integer;

implementation

(* another comment *)
function Twice(X: Integer): Integer;
begin
  {$IFDEF DEBUG} WriteLn('debug'); {$ENDIF}
  Result := X * 2 ; // doubled
  WriteLn('It''s done', $FF , 12 );
END;

end.
