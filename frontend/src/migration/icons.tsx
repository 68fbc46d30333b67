// The page's own names for the three pictures it shares with the header; drawn from the icon set
// until the brand drawings replace them.
export { ArrowRightLeft as QvMigrate, AudioLines as QvSound, Folder as QvFolder } from "lucide-react";
